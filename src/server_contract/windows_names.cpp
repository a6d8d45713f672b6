#include "server_contract/windows_names.hpp"

#include <algorithm>
#include <array>

#include "server_contract/relative_names.hpp"

namespace quorvel::server_contract {
namespace {

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_letters(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
}

// A port's number: 1 to 9, or the superscripts ¹ ² ³ (UTF-8) that Windows reads as digits there.
bool is_port_number(std::string_view text) {
    if (text.size() == 1) return text[0] >= '1' && text[0] <= '9';
    return text == "\xC2\xB9" || text == "\xC2\xB2" || text == "\xC2\xB3";
}

bool is_device_name(std::string_view name) {
    // Windows reads a device name up to the first dot, blanks before it ignored: "nul .txt" too.
    std::string_view stem = name.substr(0, name.find('.'));
    while (stem.ends_with(' ')) stem.remove_suffix(1);
    static constexpr std::array<std::string_view, 6> devices{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (auto device : devices)
        if (same_letters(stem, device)) return true;
    return stem.size() > 3 && (same_letters(stem.substr(0, 3), "COM") || same_letters(stem.substr(0, 3), "LPT")) &&
           is_port_number(stem.substr(3));
}

bool refused_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.ends_with('.') || name.ends_with(' ') || is_device_name(name);
}

}  // namespace

bool windows_refuses_name(std::string_view relative) {
    return std::ranges::any_of(names_along(relative), refused_name);
}

}  // namespace quorvel::server_contract
