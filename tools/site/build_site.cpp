#include "build_site.hpp"

#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "installer/progress_bar.hpp"
#include "plain_tree.hpp"
#include "site_definition.hpp"
#include "site_plan.hpp"

namespace quorvel::site {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t file_mode = 0100644;
constexpr std::uint32_t executable_mode = 0100755;
constexpr std::uint32_t folder_mode = 040755;

Result<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot read " + path.string());
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return fail("cannot read " + path.string());
    return bytes;
}

Result<> write_file(const fs::path& path, const std::string& bytes) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (error || !out) return fail("cannot write " + path.string());
    return {};
}

// An earlier build is recognised by its profiles folder; anything else with content is refused,
// so a mistyped OUT never loses someone's files.
Result<> prepare_out(const fs::path& out) {
    std::error_code error;
    if (!fs::exists(out, error)) return {};
    if (!fs::is_directory(out, error)) return fail(out.string() + " exists and is not a folder");
    if (fs::is_empty(out, error)) return {};
    if (!fs::is_directory(out / "launchs", error))
        return fail(out.string() +
                    " is not empty and is not an earlier build (it has no launchs folder); "
                    "give an empty or new folder");
    for (const auto& entry : fs::directory_iterator(out, error)) fs::remove_all(entry.path(), error);
    if (error) return fail("cannot empty " + out.string() + ": " + error.message());
    return {};
}

std::string profile_text(const InstanceSource& instance, const KeySource& key, const std::string& web) {
    nlohmann::ordered_json document = {
        {"launcher",
         {{"color", instance.color},
          {"instance", instance.instance},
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

class ArchiveWriter {
public:
    ArchiveWriter(zip::Method method, installer::ProgressBar& bar, std::uint64_t& done)
        : method_(method), bar_(bar), done_(done) {}

    /// Folder entries first in name order, each before what it holds; the files in name order;
    /// the version marker last of all, so it only lands once everything else is in place.
    Result<> write(const fs::path& path, const VersionPlan& plan, const std::vector<std::string>& files) {
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        auto writer = zip::Writer::create(path);
        if (!writer) return std::unexpected(writer.error());
        std::map<std::string, const TreeFile*> entries;
        for (const auto& folder : plan.tree.folders) entries[folder + "/"] = nullptr;
        for (const auto& name : files) entries[name] = &plan.tree.files.at(name);
        for (const auto& [name, file] : entries) {
            zip::Entry entry{.name = name, .data = {}, .method = zip::Method::stored, .unix_mode = folder_mode};
            if (file) {
                auto bytes = read_file(file->source);
                if (!bytes) return std::unexpected(bytes.error());
                entry.data = std::move(*bytes);
                entry.method = method_;
                entry.unix_mode = file->executable ? executable_mode : file_mode;
            }
            if (auto added = writer->add(entry); !added) return added;
            if (file) bar_.set_position(done_ += file->size);
        }
        zip::Entry marker{.name = marker_path, .data = plan.version, .method = method_, .unix_mode = file_mode};
        if (auto added = writer->add(marker); !added) return added;
        return writer->finish();
    }

private:
    zip::Method method_;
    installer::ProgressBar& bar_;
    std::uint64_t& done_;
};

// The static folder's regular files by their path under it, read before anything is written so a
// refusal leaves OUT as it was.
using StaticFiles = std::map<std::string, fs::path>;

Result<StaticFiles> list_static(const fs::path& folder, const fs::path& site_folder) {
    StaticFiles files;
    std::vector<std::string> problems;
    auto walked = walk_plain_tree(folder, site_folder, problems, [&](const PlainEntry& e) {
        if (fs::is_regular_file(e.status)) files[e.relative] = e.entry.path();
        return true;
    });
    if (!walked) return std::unexpected(walked.error());
    if (!problems.empty()) {
        std::string text = "the static folder " + folder.string() + " cannot be served as it is:";
        for (const auto& problem : problems) text += "\n  " + problem;
        return fail(text);
    }
    return files;
}

Result<> copy_static(const StaticFiles& files, const fs::path& out, const std::set<std::string>& generated) {
    std::error_code error;
    for (const auto& [relative, source] : files) {
        if (generated.contains(relative))
            return fail("the static file " + relative + " has the same path as a file the build writes");
        fs::create_directories((out / relative).parent_path(), error);
        if (!error) fs::copy_file(source, out / relative, fs::copy_options::overwrite_existing, error);
        if (error) return fail("cannot copy the static file " + source.string() + ": " + error.message());
    }
    return {};
}

}  // namespace

Result<> build_site(const BuildOptions& options) {
    auto site = read_site(options.site, options.content_host);
    if (!site) return std::unexpected(site.error());
    auto plans = plan_site(*site);
    if (!plans) return std::unexpected(plans.error());
    StaticFiles static_files;
    if (site->static_folder) {
        auto listed = list_static(*site->static_folder, site->folder);
        if (!listed) return std::unexpected(listed.error());
        static_files = std::move(*listed);
    }
    if (auto prepared = prepare_out(options.out); !prepared) return prepared;

    std::uint64_t total = 0;
    for (const auto& plan : *plans)
        for (const auto& version : plan.versions) {
            for (const auto& [name, file] : version.tree.files) total += file.size;
            for (const auto& name : version.update_files) total += version.tree.files.at(name).size;
        }
    std::uint64_t done = 0;
    std::set<std::string> generated;
    std::vector<std::string> written;
    {
        installer::ProgressBar bar(total);
        ArchiveWriter archives(options.method, bar, done);
        for (const auto& plan : *plans) {
            for (const auto& version : plan.versions) {
                const std::string folder = version.served.folder.empty() ? "" : version.served.folder + "/";
                std::vector<std::string> all;
                all.reserve(version.tree.files.size());
                for (const auto& [name, file] : version.tree.files) all.push_back(name);
                if (auto w = archives.write(options.out / (folder + "primermod.zip"), version, all); !w) return w;
                if (auto w =
                        archives.write(options.out / (folder + "actualizarmodpack.zip"), version, version.update_files);
                    !w)
                    return w;
                if (auto w = write_file(options.out / (folder + "files.txt"), cleanup_list_text(version.removed)); !w)
                    return w;
                for (const char* name : {"primermod.zip", "actualizarmodpack.zip", "files.txt"}) {
                    generated.insert(folder + name);
                    written.push_back(folder + name);
                }
            }
            for (const auto& key : plan.source->keys) {
                const auto& version = *std::find_if(plan.versions.begin(), plan.versions.end(),
                                                    [&](const VersionPlan& v) { return v.version == key.version; });
                const std::string name = "launchs/" + key.key + ".json";
                if (auto w = write_file(options.out / name, profile_text(*plan.source, key, version.web)); !w) return w;
                generated.insert(name);
                written.push_back(name);
            }
        }
        bar.finish();
    }
    if (auto copied = copy_static(static_files, options.out, generated); !copied) return copied;

    for (const auto& name : written) std::cout << "wrote " << (options.out / name).string() << "\n";
    for (const auto& plan : *plans)
        for (const auto& version : plan.versions)
            if (version.served.host != site->content_host)
                std::cout << "note: upload " << (options.out / version.served.folder).string() << " to "
                          << version.served.host << "\n";
    return {};
}

}  // namespace quorvel::site
