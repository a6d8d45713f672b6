// A fuzzed "config.json" in a private Documents folder, read and rewritten by one of the list
// commands. Whatever the file held: a command never overwrites a file it cannot read, `reading`
// never writes, every write is the written form of one document, and members other than `value`
// and `gamekeys` come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "instances/config_file.hpp"
#include "instances/list_commands.hpp"
#include "support/sandbox.hpp"

using namespace quorvel;
using namespace quorvel::instances;

namespace {

const std::filesystem::path& home() {
    static const std::filesystem::path folder = fuzz::sandbox() / "home";
    return folder;
}

std::filesystem::path config_file() { return home() / "Documents" / "QuorvelLauncher" / "config.json"; }

nlohmann::json others(nlohmann::json document) {
    if (document.is_null()) return nlohmann::json::object();  // the commands that write start a null list afresh
    if (!document.is_object()) return nullptr;
    document.erase("value");
    document.erase("gamekeys");
    return document;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("HOME", home().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home() / "no-config").c_str(), 1);
    return 0;
}

// Input: one byte naming the command, then the file's bytes, then for `status` a NUL and the key
// (keys arrive from the page as JSON texts, so always UTF-8).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int command = data[0] % 5;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    auto split = rest.find('\0');
    std::string_view file_bytes = rest.substr(0, split);
    std::string_view key = split == std::string_view::npos ? std::string_view{} : rest.substr(split + 1);

    fuzz::reset_folder(config_file().parent_path());
    fuzz::write_file(config_file(), file_bytes);
    auto before = load_config(config_file());

    Result<> ran;
    switch (command) {
        case 0: ran = reading(); break;
        case 1: ran = status_command(utf8::replace_malformed(key)); break;
        case 2: ran = next_command(); break;
        case 3: ran = past_command(); break;
        case 4: ran = delete_command(); break;
    }
    if (!ran) fuzz::check(!ran.error().text.empty(), "a failed list command gives no reason");

    auto after_bytes = fuzz::read_file(config_file());
    if (after_bytes == file_bytes) return 0;
    fuzz::check(command != 0, "reading rewrote the list");
    fuzz::check(before.has_value(), "a list that could not be read was overwritten");

    auto after = load_config(config_file());
    fuzz::check(after.has_value() && after->has_value(), "a rewritten list does not read back");
    fuzz::check(config_text(**after) == after_bytes, "a rewritten list is not in the written form");
    fuzz::check(!after_bytes.ends_with('\n'), "a rewritten list ends in a line break");
    if (*before)
        fuzz::check(others(**before) == others(**after), "a rewrite changed members besides value and gamekeys");
    return 0;
}
