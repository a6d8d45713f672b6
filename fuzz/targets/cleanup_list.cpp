// A fuzzed clean-up list, split into lines, turned into paths inside a private instance folder
// and removed as the update does. No path it would remove may lead outside the instance folder,
// and the files beside the folder always survive.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "http/http_client.hpp"
#include "http/http_text.hpp"
#include "installer/cleanup_list.hpp"
#include "platform/paths.hpp"
#include "server_contract/cleanup_list.hpp"
#include "server_contract/containment_rule.hpp"
#include "support/sandbox.hpp"

using namespace quorvel;
using namespace quorvel::installer;
using namespace quorvel::server_contract;
namespace fs = std::filesystem;

namespace {

const fs::path& root() {
    static const fs::path folder = fuzz::sandbox() / "cleanup";
    return folder;
}
fs::path instance() { return root() / "inst"; }
fs::path outside() { return root() / "outside.txt"; }
fs::path sibling() { return root() / "inst2" / "kept.txt"; }

// Files the list may name inside the instance, and the two it must never reach: one beside the
// folder, one in a folder that a link inside the instance points to.
void populate() {
    fuzz::reset_folder(root());
    fs::create_directories(instance() / "mods");
    fs::create_directories(sibling().parent_path());
    for (auto file : {instance() / "a.txt", instance() / "mods" / "b.jar", outside(), sibling()})
        fuzz::write_file(file, "x");
    fs::create_directory_symlink("../inst2", instance() / "saves");
    fs::create_symlink("../outside.txt", instance() / "mods" / "c.jar");
}

// The path the system would act on: the text as built, up to any NUL, without "." and "..".
bool stays_inside(const std::string& built) {
    std::string seen = platform::native_path(built).c_str();
    auto relative = fs::path(seen).lexically_normal().lexically_relative(instance());
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = http::decode_text({reinterpret_cast<const char*>(data), size}, "text/plain");
    auto lines = split_list_lines(text);
    for (auto line : lines) fuzz::check(line.find('\n') == std::string_view::npos, "a line holds a line feed");
    if (lines.size() < 5) return 0;

    populate();
    const std::string folder = instance().string();
    for (std::size_t i = 0; i < 5; ++i) {
        if (leaves_folder(lines[i])) continue;
        fuzz::check(stays_inside(folder + "/" + std::string(lines[i])),
                    "a listed path that is removed leads outside the instance folder");
        if (!remove_listed_file(folder, lines[i])) break;
    }
    fuzz::check(fs::exists(outside()) && fs::exists(sibling()), "a file outside the instance folder was removed");
    return 0;
}
