/*
 * Turns a site folder into the output folder a maker uploads. read_site_contents supplies the site
 * definition, per-instance version plans, static files and the set of generated paths; prepare_out
 * then checks the output folder and clears what an earlier build wrote, before anything new is
 * written, refusing when unknown files stand where the build writes. For each version a
 * first-install archive, an update archive and a cleanup list follow, then a profile per key, the
 * static files, and last a record of every path written, which the next build's prepare_out reads.
 * Progress goes to standard output, warnings to standard error.
 */
#include "build_site.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <ranges>
#include <set>

#include <nlohmann/json.hpp>

#include "installer/progress_bar.hpp"
#include "server_contract/cleanup_list.hpp"
#include "server_contract/instance_layout.hpp"
#include "server_contract/profile_path.hpp"
#include "server_contract/version_files.hpp"
#include "site_contents.hpp"
#include "site_warnings.hpp"

namespace quorvel::site {
namespace {

namespace fs = std::filesystem;

// Unix type and permission bits stored in each zip entry: a regular file readable by all and
// writable by its owner, the same made executable, and a folder.
constexpr std::uint32_t file_mode = 0100644;
constexpr std::uint32_t executable_mode = 0100755;
constexpr std::uint32_t folder_mode = 040755;

// Reads the whole file in binary; failing to open or a bad stream after reading gives an error,
// and an empty file gives an empty string.
Result<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot read " + path.string());
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return fail("cannot read " + path.string());
    return bytes;
}

// Closes before checking the stream, so a failure while flushing on close is reported too.
Result<> write_file(const fs::path& path, const std::string& bytes) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (error || !out) return fail("cannot write " + path.string());
    return {};
}

// What an earlier build wrote; the next build removes exactly these. Not uploaded.
constexpr const char* build_record = build_record_name;
// An earlier build is recognised by its record (or, before there was one, its profiles folder);
// anything else with content is refused, so a mistyped OUT never loses someone's files. Only what
// the earlier build wrote is removed: anything else (a launcher release put there by hand) is kept
// and named, and refused when the build would write over it.
Result<std::vector<std::string>> prepare_out(const fs::path& out, const std::set<std::string>& will_write) {
    std::error_code error;
    // A missing or empty folder has nothing to remove or keep, so the build proceeds with an empty
    // kept list.
    if (!fs::exists(out, error)) return std::vector<std::string>{};
    if (!fs::is_directory(out, error)) return fail(out.string() + " exists and is not a folder");
    if (fs::is_empty(out, error)) return std::vector<std::string>{};
    // Whether the record exists decides which rule the wrote lambda below uses.
    const bool recorded = fs::is_regular_file(out / build_record, error);
    if (!recorded && !fs::is_directory(out / "launchs", error))
        return fail(out.string() +
                    " is not empty and is not an earlier build (it has no launchs folder); "
                    "give an empty or new folder");
    std::set<std::string> written_before;
    if (recorded) {
        std::ifstream in(out / build_record, std::ios::binary);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) written_before.insert(line);
    }
    // With a record, only the paths it lists count as written by the build; without one, anything
    // under launchs/ counts, as does any file whose bare name is among the version files, wherever
    // it lies.
    auto wrote = [&](const std::string& path) {
        if (recorded) return written_before.contains(path);
        const std::string name = fs::path(path).filename().string();
        return path.starts_with("launchs/") ||
               std::ranges::find(server_contract::version_files, name) != server_contract::version_files.end();
    };

    std::vector<std::string> kept, clashes;
    std::vector<fs::path> removed;
    const std::set<std::string> will_write_folders = folders_of(will_write);
    // The walk stops at the first error, which is reported only after the loop, before anything is
    // removed.
    for (auto it = fs::recursive_directory_iterator(out, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        // Real folders are skipped, but a symlink to a folder is treated as an entry like a file.
        if (it->is_directory(error) && !it->is_symlink(error)) continue;
        const std::string path = it->path().lexically_relative(out).generic_string();
        // The record is removed separately, after the clash check, so a refused build keeps it.
        if (path == build_record) continue;
        if (wrote(path)) {
            removed.push_back(it->path());
        } else if (auto clash = path_clash(path, will_write, will_write_folders)) {
            clashes.push_back(path + ": " + *clash);
        } else {
            kept.push_back(path);
        }
    }
    if (error) return fail("cannot read " + out.string() + ": " + error.message());
    // Refusing here, before the removal loop, leaves the output folder exactly as it was.
    if (!clashes.empty()) {
        std::string text = "files in " + out.string() +
                           " that the build did not write stand where it writes (move them, or put them in the "
                           "site's static folder so every build carries them):";
        for (const auto& clash : clashes) text += "\n  " + clash;
        return fail(text);
    }
    for (const auto& path : removed) fs::remove(path, error);
    fs::remove(out / build_record, error);
    // Folders emptied by the removal go too, deepest first.
    std::vector<fs::path> folders;
    // A second walk after the removals; the iterator yields each folder before its contents, so
    // the reversed list checks a/b before a, letting a go once a/b is gone.
    for (auto it = fs::recursive_directory_iterator(out, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        if (it->is_directory(error) && !it->is_symlink(error)) folders.push_back(it->path());
    for (const fs::path& folder : std::ranges::reverse_view(folders))
        if (fs::is_empty(folder, error)) fs::remove(folder, error);
    // Sorted so the kept list is reported in a stable order.
    std::sort(kept.begin(), kept.end());
    return kept;
}

// ordered_json keeps the keys in the order written here; the text is indented by two spaces and
// ends with a newline.
std::string profile_text(const InstanceSource& instance, const KeySource& key, const std::string& web) {
    // A key pinned to an older version gets a folder of its own unless it shares the instance's.
    nlohmann::ordered_json document = {
        {"launcher",
         {{"color", instance.color},
          {"instance", instance_folder(instance, key)},
          {"presence", instance.presence},
          {"background", instance.background}}},
        {"modpack",
         {{"version", key.version},
          {"web", web},
          {"large_image", instance.large_image},
          {"small_image", instance.small_image}}},
        {"button", {{"mode", key.mode}, {"text", key.text}}},
    };
    return document.dump(2) + "\n";
}

// A file this big takes seconds to compress; the build says which one it is working on.
constexpr std::uint64_t big_file_bytes = 8 << 20;

class ArchiveWriter {
public:
    ArchiveWriter(zip::Method method, const fs::path& out) : method_(method), out_(out) {}

    /// Folder entries first in name order, each before what it holds; the files in name order;
    /// the version marker last of all, so it only lands once everything else is in place.
    Result<> write(const std::string& archive, const VersionPlan& plan, const std::vector<std::string>& files) {
        const fs::path path = out_ / archive;
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        auto writer = zip::Writer::create(path);
        if (!writer) return std::unexpected(writer.error());
        // One map keyed by entry name gives the write order; folders carry a trailing slash, so
        // "a/" sorts before "a/x.jar", and a null pointer marks a folder.
        std::map<std::string, const TreeFile*> entries;
        for (const auto& folder : plan.tree.folders) entries[folder + "/"] = nullptr;
        for (const auto& name : files) entries[name] = &plan.tree.files.at(name);
        for (const auto& [name, file] : entries) {
            // Starts from a folder entry (no data, stored, folder mode); a file entry overrides
            // data, method and mode.
            zip::Entry entry{.name = name, .data = {}, .method = zip::Method::stored, .unix_mode = folder_mode};
            if (file) {
                // At 8 MiB or more, a line names the file before it is read and compressed.
                if (file->size >= big_file_bytes)
                    std::cout << "compressing " << name << " (" << installer::binary_bytes(file->size) << ") into "
                              << archive << "\n"
                              << std::flush;
                auto bytes = read_file(file->source);
                if (!bytes) return std::unexpected(bytes.error());
                entry.data = std::move(*bytes);
                entry.method = method_;
                entry.unix_mode = file->executable ? executable_mode : file_mode;
            }
            if (auto added = writer->add(entry); !added) return added;
        }
        // The marker's content is the version string, written after every other entry.
        zip::Entry marker{.name = std::string(server_contract::version_marker),
                          .data = plan.version,
                          .method = method_,
                          .unix_mode = file_mode};
        if (auto added = writer->add(marker); !added) return added;
        // The archive is only announced as written once finish succeeds.
        if (auto finished = writer->finish(); !finished) return finished;
        std::cout << "wrote " << path.string() << "\n" << std::flush;
        return {};
    }

private:
    zip::Method method_;
    fs::path out_;
};

Result<> copy_static(const StaticFiles& files, const fs::path& out) {
    std::error_code error;
    for (const auto& [relative, source] : files) {
        fs::create_directories((out / relative).parent_path(), error);
        // Any file already at that path is replaced; copying stops at the first failure.
        if (!error) fs::copy_file(source, out / relative, fs::copy_options::overwrite_existing, error);
        if (error) return fail("cannot copy the static file " + source.string() + ": " + error.message());
    }
    return {};
}

}  // namespace

Result<BuildReport> build_site(const BuildOptions& options) {
    auto contents = read_site_contents(options.site, options.content_host);
    if (!contents) return std::unexpected(contents.error());
    const SiteDefinition* site = &contents->site;
    const std::vector<InstancePlan>* plans = &contents->plans;
    const StaticFiles& static_files = contents->static_files;
    const std::set<std::string>& generated = contents->generated;
    // The generated paths plus the static ones: prepare_out checks clashes against this set, and
    // it becomes the record at the end.
    std::set<std::string> will_write = generated;
    for (const auto& [relative, source] : static_files) will_write.insert(relative);
    BuildReport report;
    // Warnings come from the plans alone, before the output folder is touched.
    report.warnings = site_warnings(*plans);
    auto kept = prepare_out(options.out, will_write);
    if (!kept) return std::unexpected(kept.error());
    report.kept = std::move(*kept);

    // Each file is named as it is written, and a big one before it is compressed: a site with
    // large mods takes a while, and every line shows where it is.
    ArchiveWriter archives(options.method, options.out);
    auto write_text = [&](const std::string& name, const std::string& text) -> Result<> {
        if (auto w = write_file(options.out / name, text); !w) return w;
        std::cout << "wrote " << (options.out / name).string() << "\n" << std::flush;
        return {};
    };
    for (const auto& plan : *plans) {
        for (const auto& version : plan.versions) {
            // An empty served folder puts a version's files at the top of the output; otherwise
            // the folder name plus a slash prefixes the paths.
            const std::string folder = version.served.folder.empty() ? "" : version.served.folder + "/";
            std::vector<std::string> all;
            all.reserve(version.tree.files.size());
            for (const auto& [name, file] : version.tree.files) all.push_back(name);
            // The first-install archive holds every file of the version; the update archive only
            // its update files, both with all folders and the marker.
            if (auto w = archives.write(server_contract::first_install_archive(folder), version, all); !w)
                return std::unexpected(w.error());
            if (auto w = archives.write(server_contract::update_archive(folder), version, version.update_files); !w)
                return std::unexpected(w.error());
            if (auto w = write_text(server_contract::cleanup_list_address(folder),
                                    server_contract::cleanup_list_text(version.removed));
                !w)
                return std::unexpected(w.error());
        }
        for (const auto& key : plan.source->keys) {
            // Picks the version plan matching the key's version; the profile takes that version's
            // web address.
            const auto& version = *std::find_if(plan.versions.begin(), plan.versions.end(),
                                                [&](const VersionPlan& v) { return v.version == key.version; });
            if (auto w =
                    write_text(server_contract::profile_path(key.key), profile_text(*plan.source, key, version.web));
                !w)
                return std::unexpected(w.error());
        }
    }
    if (auto copied = copy_static(static_files, options.out); !copied) return std::unexpected(copied.error());
    std::string record;
    // The set gives sorted, unique lines; the record is removed at the start and only written
    // here, so a build that fails part way leaves none, and the next build falls back to the
    // launchs folder rule.
    for (const auto& path : will_write) record += path + "\n";
    if (auto w = write_file(options.out / build_record, record); !w) return std::unexpected(w.error());

    for (const auto& name : report.kept)
        std::cout << "kept " << (options.out / name).string()
                  << " (not written by the build; put it in the static folder so every build carries it)\n";
    // Versions served from a host other than the site's content host need a separate upload; the
    // note names the folder and the host.
    for (const auto& plan : *plans)
        for (const auto& version : plan.versions)
            if (version.served.host != site->content_host)
                std::cout << "note: upload " << (options.out / version.served.folder).string() << " to "
                          << version.served.host << "\n";
    for (const auto& warning : report.warnings) std::cerr << "warning: " << warning << "\n";
    return report;
}

}  // namespace quorvel::site
