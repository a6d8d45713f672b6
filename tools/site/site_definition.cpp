/*
 * Parses SITE/site.json into a SiteDefinition, checking each member as it is read and failing with
 * a sentence that names the member or value at fault. read_site reads the top object and hands
 * each instance to read_instance, which reads versions through read_version and keys inline. One
 * set of keys, shared across all instances, refuses a key used twice anywhere in the site. Members
 * records each name it is asked for, so that no_others, called after the reads, can refuse any
 * member left over. Folders go through folder_in_site, and addresses written as "/path" are put on
 * the content host by on_host.
 */
#include "site_definition.hpp"

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include <nlohmann/json.hpp>

#include "server_contract/percent_encoding.hpp"
#include "site_names.hpp"

namespace quorvel::site {
namespace {

using nlohmann::json;

// Reads one object's members, refusing the ones it does not know: a misspelt member would
// otherwise be dropped without a word.
class Members {
public:
    // Holds a reference to `object`, so the parsed JSON must outlive the Members built over it.
    Members(const json& object, std::string where) : object_(object), where_(std::move(where)) {}

    Result<std::string> text(const std::string& name, std::optional<std::string> fallback = std::nullopt) {
        // The name is recorded before the lookup, so an absent member that falls back still counts
        // as known to no_others.
        seen_.insert(name);
        auto it = object_.find(name);
        if (it == object_.end()) {
            // A fallback of "" is still a value: it makes the member optional rather than
            // required.
            if (fallback) return *fallback;
            return fail(where_ + ": the member \"" + name + "\" is missing");
        }
        if (!it->is_string()) return fail(where_ + ": \"" + name + "\" must be a text");
        return it->get<std::string>();
    }

    Result<bool> boolean(const std::string& name, bool fallback) {
        seen_.insert(name);
        auto it = object_.find(name);
        if (it == object_.end()) return fallback;
        if (!it->is_boolean()) return fail(where_ + ": \"" + name + "\" must be true or false");
        return it->get<bool>();
    }

    Result<const json*> array(const std::string& name) {
        seen_.insert(name);
        auto it = object_.find(name);
        // A missing member, a non-list and an empty list fail alike. The returned pointer points
        // into the parsed document.
        if (it == object_.end() || !it->is_array() || it->empty())
            return fail(where_ + ": \"" + name + "\" must be a list with at least one item");
        return &*it;
    }

    /// `belongs_elsewhere` names, for a member that is known elsewhere, where it goes.
    Result<> no_others(const std::map<std::string, std::string>& belongs_elsewhere = {}) const {
        // Stops at the first member not read, so only one unexpected member is reported per call.
        for (const auto& [name, value] : object_.items()) {
            if (seen_.contains(name)) continue;
            if (auto it = belongs_elsewhere.find(name); it != belongs_elsewhere.end())
                return fail(where_ + ": \"" + name + "\" " + it->second);
            return fail(where_ + ": unknown member \"" + name + "\"");
        }
        return {};
    }

private:
    const json& object_;
    std::string where_;
    std::set<std::string> seen_;
};

// Stores the success value of a Result-returning expression in `target`, or returns its error from
// the enclosing function. The do/while makes it one statement, so it also works under an unbraced
// if, as in read_site.
#define TRY_ASSIGN(target, expression)                                  \
    do {                                                                \
        auto value_ = (expression);                                     \
        if (!value_) return std::unexpected(std::move(value_.error())); \
        (target) = std::move(*value_);                                  \
    } while (false)

Result<json> parse_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot read " + file.string());
    // The whole file is read into memory before parsing; binary mode leaves its bytes
    // untranslated.
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        return fail(file.string() + ": " + e.what());
    }
}

// "/path" is an address on the content host; anything else is used as written.
std::string on_host(const std::string& value, const std::string& host) {
    return value.starts_with("/") ? "https://" + host + value : value;
}

// A folder site.json names, as SITE joined with its path from there once links are followed; one
// that leads out of the site is refused, since the build reads every file under it for upload.
// `what` starts the messages ("site.json: the static folder").
Result<std::filesystem::path> folder_in_site(const std::filesystem::path& site_folder, const std::string& name,
                                             const std::string& what) {
    namespace fs = std::filesystem;
    const fs::path folder = site_folder / name;
    std::error_code error;
    // The error_code overloads report failures instead of throwing. A missing folder and an
    // unreadable one get different messages.
    if (!fs::is_directory(folder, error)) return fail(what + " " + folder.string() + " does not exist");
    const fs::path site_real = fs::canonical(site_folder, error);
    // The folder is not canonicalised once the site folder failed, so `error` still holds that
    // first failure.
    const fs::path folder_real = error ? fs::path() : fs::canonical(folder, error);
    if (error) return fail(what + " " + folder.string() + " cannot be read: " + error.message());
    const fs::path inside = folder_real.lexically_relative(site_real);
    // Relative to the canonical site folder, an inside path starts with a name, the site folder
    // itself gives ".", and an outside path starts with "..". An empty result means no relative
    // form exists, such as on a different root.
    if (inside.empty() || *inside.begin() == "..")
        return fail(what + " \"" + name + "\" lies outside the site folder (it is " + folder_real.string() +
                    "); the build uploads what it reads, so it reads the site folder only");
    // SITE is kept as given and the link-free remainder is appended. For example, "static" linking
    // to SITE/files comes back as SITE/files.
    return inside == "." ? site_folder : site_folder / inside;
}

Result<VersionSource> read_version(const json& item, const std::filesystem::path& site_folder,
                                   const std::string& where) {
    if (!item.is_object()) return fail(where + ": each version must be an object");
    Members m(item, where);
    VersionSource version;
    TRY_ASSIGN(version.version, m.text("version"));
    std::string folder;
    TRY_ASSIGN(folder, m.text("folder"));
    // "web" is refused here with a hint that it belongs on the instance. Unknown members are
    // reported before the version's own checks below.
    if (auto checked = m.no_others({{"web",
                                     "belongs on the instance: each version lives at the instance's web address "
                                     "followed by the version and \"/\""}});
        !checked)
        return std::unexpected(checked.error());
    // The version becomes an address segment, so it is limited to plain characters and may not be
    // "." or "..".
    if (!is_plain_segment(version.version))
        return fail(where + ": the version \"" + version.version +
                    "\" must be letters, digits, \".\", \"_\" or \"-\" (it becomes part of an address)");
    TRY_ASSIGN(version.folder, folder_in_site(site_folder, folder, where + ": the folder"));
    return version;
}

// The page shows the background over https: another host's https address, or a file of the static
// folder given by its path on the content host. Anything else would never load.
Result<> check_background(const std::string& background, const std::optional<std::filesystem::path>& static_folder,
                          const std::string& where) {
    namespace fs = std::filesystem;
    // Any https address on another host is accepted without checking that it exists.
    if (background.starts_with("https://")) return {};
    if (!background.starts_with("/"))
        return fail(where + ": the background \"" + background +
                    "\" must be a path on the content host beginning with \"/\" (a file of the static folder) "
                    "or an https address" +
                    (background.starts_with("http://") ? " (the page, served over https, never loads http)" : ""));
    std::error_code error;
    // The leading "/" is stripped, because joining an absolute path would replace the static
    // folder rather than go under it. symlink_status does not follow links, so a link at that path
    // fails the check even when it points to a file.
    if (!static_folder || !fs::is_regular_file(fs::symlink_status(*static_folder / background.substr(1), error)))
        return fail(where + ": the background \"" + background + "\" is not a file of the static folder" +
                    (static_folder ? " (" + (*static_folder / background.substr(1)).string() + " is missing)"
                                   : " (site.json names no \"static\" folder)") +
                    ", so players would see none");
    return {};
}

Result<InstanceSource> read_instance(const json& item, const std::filesystem::path& site_folder,
                                     const std::optional<std::filesystem::path>& static_folder, const std::string& host,
                                     std::set<std::string>& keys_seen) {
    if (!item.is_object()) return fail("site.json: each instance must be an object");
    InstanceSource instance;
    {
        // This first reader takes only the name, so later messages can name the instance. What it
        // marked as seen is discarded.
        Members first(item, "site.json: an instance");
        TRY_ASSIGN(instance.instance, first.text("instance"));
    }
    const std::string where = "instance \"" + instance.instance + "\"";
    if (auto problem = instance_name_problem(instance.instance)) return fail(where + ": " + *problem);

    // `m` reads "instance" again only to mark it seen, so that no_others does not call it unknown.
    Members m(item, where);
    (void)m.text("instance");
    std::string web;
    // Without "web", the default is "/packs/" plus the percent-encoded instance name plus "/",
    // which on_host then places on the content host.
    TRY_ASSIGN(web, m.text("web", "/packs/" + server_contract::percent_encode(instance.instance) + "/"));
    instance.web = on_host(web, host);
    if (auto problem = web_address_problem(instance.web))
        return fail(where + ": the web address \"" + instance.web + "\" " + problem->reason);
    TRY_ASSIGN(instance.color, m.text("color"));
    // The pattern is static, so it is compiled once. regex_match requires the whole text to match,
    // so "#1fb978" passes while "1fb978" and "#1fb9780" fail.
    static const std::regex colour(R"(#[0-9A-Fa-f]{6})");
    if (!std::regex_match(instance.color, colour))
        return fail(where + ": the color \"" + instance.color + "\" must be written #rrggbb (for example #1fb978)");
    TRY_ASSIGN(instance.presence, m.text("presence"));
    std::string background;
    TRY_ASSIGN(background, m.text("background"));
    // The background is checked in its written form, before on_host turns a "/" path into an https
    // address.
    if (auto checked = check_background(background, static_folder, where); !checked)
        return std::unexpected(checked.error());
    instance.background = on_host(background, host);
    TRY_ASSIGN(instance.large_image, m.text("large_image"));
    TRY_ASSIGN(instance.small_image, m.text("small_image"));

    const json* versions = nullptr;
    TRY_ASSIGN(versions, m.array("versions"));
    std::set<std::string> version_names;
    for (const json& v : *versions) {
        VersionSource version;
        // Versions keep their listed order, and the last one counts as the newest; key defaults
        // below rely on this.
        TRY_ASSIGN(version, read_version(v, site_folder, where + ", a version"));
        if (!version_names.insert(version.version).second)
            return fail(where + ": the version \"" + version.version + "\" is listed twice");
        instance.versions.push_back(std::move(version));
    }

    const json* keys = nullptr;
    TRY_ASSIGN(keys, m.array("keys"));
    for (const json& k : *keys) {
        if (!k.is_object()) return fail(where + ": each key must be an object");
        Members km(k, where + ", a key");
        KeySource key;
        TRY_ASSIGN(key.key, km.text("key"));
        // A key without "version" takes the last listed version. versions.back() is valid here
        // because array() refused an empty list.
        TRY_ASSIGN(key.version, km.text("version", instance.versions.back().version));
        TRY_ASSIGN(key.mode, km.boolean("mode", true));
        TRY_ASSIGN(key.text, km.text("text", ""));
        TRY_ASSIGN(key.share_instance, km.boolean("share_instance", false));
        if (auto checked = km.no_others(); !checked) return std::unexpected(checked.error());
        if (!is_plain_segment(key.key))
            return fail(where + ": the key \"" + key.key +
                        "\" must be letters, digits, \".\", \"_\", \"-\" or \"~\" (it becomes part of an address)");
        // keys_seen is shared by all instances, so a key must be unique across the whole site, not
        // only within its instance.
        if (!keys_seen.insert(key.key).second) return fail("the key \"" + key.key + "\" is given twice");
        if (!version_names.contains(key.version))
            return fail(where + ": the key \"" + key.key + "\" names the version \"" + key.version +
                        "\", which is not listed");
        instance.keys.push_back(std::move(key));
    }
    // Checked last, after every known member has been read and marked as seen.
    if (auto checked = m.no_others(); !checked) return std::unexpected(checked.error());
    return instance;
}

}  // namespace

Result<SiteDefinition> read_site(const std::filesystem::path& site_folder, const std::string& content_host_override) {
    json document;
    TRY_ASSIGN(document, parse_file(site_folder / "site.json"));
    if (!document.is_object()) return fail("site.json must hold one object");
    Members m(document, "site.json");
    SiteDefinition site;
    site.folder = site_folder;
    TRY_ASSIGN(site.content_host, m.text("content_host"));
    // The override replaces the value read, but "content_host" must still be present and a text,
    // since it is read first.
    if (!content_host_override.empty()) site.content_host = content_host_override;
    // The host is refused if empty or if it holds "/", a blank, "\", "@", "?" or "#". "host:8443"
    // passes, because ":" is allowed for a port.
    if (site.content_host.empty() || site.content_host.find_first_of("/ \\@?#") != std::string::npos)
        return fail("site.json: the content host \"" + site.content_host +
                    "\" must be a host name with an optional :port");
    std::string static_folder;
    TRY_ASSIGN(static_folder, m.text("static", ""));
    // An absent or empty "static" leaves static_folder unset.
    if (!static_folder.empty())
        TRY_ASSIGN(site.static_folder, folder_in_site(site_folder, static_folder, "site.json: the static folder"));
    const json* instances = nullptr;
    TRY_ASSIGN(instances, m.array("instances"));
    // Top-level members are checked before any instance is read, so a misspelt top member is
    // reported first.
    if (auto checked = m.no_others(); !checked) return std::unexpected(checked.error());
    std::set<std::string> keys_seen;
    for (const json& item : *instances) {
        InstanceSource instance;
        TRY_ASSIGN(instance, read_instance(item, site_folder, site.static_folder, site.content_host, keys_seen));
        site.instances.push_back(std::move(instance));
    }
    return site;
}

}  // namespace quorvel::site
