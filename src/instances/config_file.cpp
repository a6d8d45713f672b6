#include "instances/config_file.hpp"

#include <string_view>
#include <system_error>

#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

bool attributes_readable(const fs::path& path) {
    std::error_code ec;
    auto status = fs::status(path, ec);
    return !ec && fs::exists(status);
}

bool is_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        int more;
        unsigned char lower = 0x80, upper = 0xBF;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            if (b == 0xE0) lower = 0xA0;
            if (b == 0xED) upper = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            if (b == 0xF0) lower = 0x90;
            if (b == 0xF4) upper = 0x8F;
        } else {
            return false;
        }
        for (int k = 1; k <= more; ++k) {
            if (i + k >= text.size()) return false;
            auto c = static_cast<unsigned char>(text[i + k]);
            if (c < lower || c > upper) return false;
            lower = 0x80;
            upper = 0xBF;
        }
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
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

}  // namespace

Result<ConfigPaths> locate_config() {
    auto documents = platform::documents_dir();
    if (!documents) return fail("No document directory found");
    fs::path folder = fs::path(*documents) / "QuorvelLauncher";
    // Whatever already sits at that path is used as it is; a broken or missing one is created.
    if (!attributes_readable(folder)) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) return fail(ec.message());
    }
    return ConfigPaths{folder, folder / "config.json"};
}

Result<std::optional<nlohmann::json>> load_config(const fs::path& file) {
    if (!attributes_readable(file)) return std::optional<nlohmann::json>{};
    auto bytes = platform::read_file(file);
    if (!bytes) return std::unexpected(bytes.error());
    if (!is_utf8(*bytes)) return fail("config.json is not valid UTF-8 text");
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

}  // namespace quorvel
