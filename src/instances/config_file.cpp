#include "instances/config_file.hpp"

#include <string_view>
#include <system_error>

#include "base/json_depth.hpp"
#include "base/utf8.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace quorvel::instances {
namespace {

namespace fs = std::filesystem;

bool attributes_readable(const fs::path& path) {
    std::error_code ec;
    auto status = fs::status(path, ec);
    return !ec && fs::exists(status);
}

// nlohmann prefixes its messages with "[json.exception.parse_error.101] "; the rest names the
// line, the column and what was wrong.
std::string reader_text(const nlohmann::json::exception& e) {
    std::string_view text = e.what();
    if (text.starts_with("[json.exception.")) {
        if (auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
    }
    return std::string(text);
}

// Deeper documents are refused when read: writing one back recurses once per level and would
// exhaust the stack. The list itself needs two levels.
constexpr std::size_t max_config_depth = 512;

}  // namespace

Result<ConfigPaths> locate_config() {
    auto documents = platform::documents_dir();
    if (!documents) return fail("No document directory found");
    // The folder's name is UTF-8; on Windows a plain std::string would be read in the ANSI code page.
    fs::path folder = platform::native_path(*documents) / "QuorvelLauncher";
    // Whatever already sits at that path is used as it is; a broken or missing one is created.
    if (!attributes_readable(folder)) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) return fail(ec.message());
    }
    return ConfigPaths{folder, folder / "config.json"};
}

Result<platform::FileLock> lock_config(const ConfigPaths& paths) {
    return platform::FileLock::take(paths.folder / "config.json.lock");
}

Result<std::optional<nlohmann::json>> load_config(const fs::path& file) {
    if (!attributes_readable(file)) return std::optional<nlohmann::json>{};
    auto bytes = platform::read_file(file);
    if (!bytes) return std::unexpected(bytes.error());
    if (!utf8::is_valid(*bytes)) return fail("config.json is not valid UTF-8 text");
    if (json_nests_deeper_than(*bytes, max_config_depth))
        return fail("config.json nests arrays or objects more than " + std::to_string(max_config_depth) +
                    " levels deep");
    try {
        return std::optional<nlohmann::json>(nlohmann::json::parse(*bytes));
    } catch (const nlohmann::json::exception& e) {
        return fail(reader_text(e));
    }
}

nlohmann::json default_config() { return nlohmann::json::parse(R"({"value":0,"gamekeys":[]})"); }

std::string config_text(const nlohmann::json& document) {
    // Keys arrive as JSON texts and are valid UTF-8; `replace` only keeps a write from throwing.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<> store_config(const fs::path& file, const nlohmann::json& document) {
    return platform::write_file_atomically(file, config_text(document));
}

}  // namespace quorvel::instances
