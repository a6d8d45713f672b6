#pragma once
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ranges>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <stdlib.h>
#endif

namespace quorvel::test {

/// Sets and unsets environment variables for one test, the same way on every system; each
/// variable touched gets its earlier value back (or is unset again) when this object ends.
/// Names and values are UTF-8. Windows cannot hold an empty value: there `set(name, "")` unsets.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        // Newest first, so a variable touched twice ends with the value it had before the first.
        for (const auto& [name, value] : std::views::reverse(saved_)) put(name, value);
    }

    void set(const std::string& name, const std::string& value) {
        remember(name);
        put(name, value);
    }
    void unset(const std::string& name) {
        remember(name);
        put(name, std::nullopt);
    }
    /// `set` with a value, `unset` without one: what a table row says.
    void assign(const std::string& name, const std::optional<std::string>& value) {
        remember(name);
        put(name, value);
    }

private:
    void remember(const std::string& name) { saved_.emplace_back(name, get(name)); }

#ifdef _WIN32
    // The wide forms, so letters outside the ANSI code page survive; the C runtime passes the
    // change on to the process environment that GetEnvironmentVariableW reads.
    static std::wstring wide(const std::string& utf8) {
        return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
    }
    static std::optional<std::string> get(const std::string& name) {
        const wchar_t* value = ::_wgetenv(wide(name).c_str());
        if (value == nullptr) return std::nullopt;
        auto text = std::filesystem::path(value).u8string();
        return std::string(text.begin(), text.end());
    }
    static void put(const std::string& name, const std::optional<std::string>& value) {
        ::_wputenv_s(wide(name).c_str(), value ? wide(*value).c_str() : L"");
    }
#else
    static std::optional<std::string> get(const std::string& name) {
        const char* value = std::getenv(name.c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    }
    static void put(const std::string& name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
#endif

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace quorvel::test
