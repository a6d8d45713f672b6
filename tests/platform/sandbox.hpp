#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

namespace quorvel::test {

namespace fs = std::filesystem;

/// A path from UTF-8 text, the same on every system (a plain std::string is read in the ANSI code
/// page on Windows).
inline fs::path utf8_path(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

/// A path as UTF-8 text, as the seam gives paths back.
inline std::string utf8_text(const fs::path& path) {
    auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

inline std::string read_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const fs::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// Every entry under `folder` by its relative name in UTF-8 with "/" between folders, links listed
/// and never followed.
inline std::set<std::string> names_under(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        auto name = entry.path().lexically_relative(folder).generic_u8string();
        names.emplace(name.begin(), name.end());
    }
    return names;
}

/// A fresh folder under the system's temporary folder for one test, removed with all it holds
/// (permissions a test took away are given back first, so the removal succeeds for any user).
class Sandbox {
public:
    Sandbox() {
        std::random_device random;
        do path_ = fs::temp_directory_path() / ("quorvel-platform-" + std::to_string(random()));
        while (!fs::create_directory(path_));
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;
    ~Sandbox() {
        std::error_code ignored;
        for (auto entry = fs::recursive_directory_iterator(path_, ignored); entry != fs::recursive_directory_iterator();
             entry.increment(ignored))
            if (entry->is_directory(ignored) && !entry->is_symlink(ignored))
                fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }

    const fs::path& path() const { return path_; }

    /// `text` with each "{s}" replaced by this folder's path, as UTF-8.
    std::string expand(std::string_view text) const {
        std::string result;
        for (std::size_t at = 0;;) {
            auto mark = text.find("{s}", at);
            result.append(text.substr(at, mark - at));
            if (mark == std::string_view::npos) return result;
            result.append(utf8_text(path_));
            at = mark + 3;
        }
    }

private:
    fs::path path_;
};

}  // namespace quorvel::test
