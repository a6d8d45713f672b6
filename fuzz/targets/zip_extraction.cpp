// A fuzzed act.zip unpacked into a private instance folder. After every input: nothing exists
// beside the instance folder, nothing in it is a link or a special file, and every file and
// folder in it stands for an entry's name (or is the archive itself).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "installer/extract_archive.hpp"
#include "installer/zip_reader.hpp"
#include "server_contract/containment_rule.hpp"
#include "support/sandbox.hpp"

using namespace quorvel;
using namespace quorvel::installer;
using server_contract::leaves_folder;
namespace fs = std::filesystem;

namespace {

const fs::path& root() {
    static const fs::path folder = fuzz::sandbox() / "zip";
    return folder;
}
fs::path instance() { return root() / "inst"; }
// The input kept apart: an entry named act.zip may overwrite the archive while it is read.
fs::path original() { return fuzz::sandbox() / "original.zip"; }

// How the file system sees a name joined to the folder: "/" and "\" separate, "" and "." vanish.
std::string normal_form(std::string_view name) {
    std::string out;
    std::size_t start = 0;
    while (start <= name.size()) {
        auto end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        auto part = name.substr(start, end - start);
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out += part;
        }
        start = end + 1;
    }
    return out;
}

struct Expected {
    std::set<std::string> files;    // what a file entry may have made
    std::set<std::string> folders;  // every folder leading to an entry, and folder entries
};

Expected expected_paths() {
    Expected expected{{"act.zip"}, {}};
    auto reader = ZipReader::open(original());
    if (!reader) return expected;
    for (;;) {
        auto header = reader->next();
        if (!header || !*header) break;
        const std::string& name = (*header)->name;
        if (leaves_folder(name)) continue;
        auto path = normal_form(name);
        if (path.empty()) continue;
        expected.files.insert(path);
        // Every folder on the way as written ("a/." leads through "a"), and a folder entry's own.
        for (auto at = name.find_first_of("/\\"); at != std::string::npos; at = name.find_first_of("/\\", at + 1))
            if (auto folder = normal_form(name.substr(0, at)); !folder.empty()) expected.folders.insert(folder);
        if (name.ends_with('/') || name.ends_with('\\')) expected.folders.insert(path);
    }
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::reset_folder(root());
    fs::create_directories(instance());
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::write_file(instance() / "act.zip", bytes);
    fuzz::write_file(original(), bytes);

    (void)extract_archive(instance().string());

    for (const auto& beside : fs::directory_iterator(root()))
        fuzz::check(beside.path() == instance(), "something was written beside the instance folder");
    auto expected = expected_paths();
    for (const auto& item : fs::recursive_directory_iterator(instance())) {
        auto status = item.symlink_status();
        fuzz::check(!fs::is_symlink(status), "extraction made a link");
        auto relative = item.path().lexically_relative(instance()).string();
        if (fs::is_directory(status))
            fuzz::check(expected.folders.contains(relative), "extraction made a folder no entry names");
        else
            fuzz::check(fs::is_regular_file(status) && expected.files.contains(relative),
                        "extraction made a file no entry names");
    }
    return 0;
}
