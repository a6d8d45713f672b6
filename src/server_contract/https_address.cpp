#include "server_contract/https_address.hpp"

#include <algorithm>

namespace quorvel::server_contract {

bool is_https_address(std::string_view address) {
    constexpr std::string_view scheme = "https://";
    if (address.size() <= scheme.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (!std::ranges::equal(address.substr(0, scheme.size()), scheme, {}, lower)) return false;
    return std::string_view("/\\?#").find(address[scheme.size()]) == std::string_view::npos;
}

}  // namespace quorvel::server_contract
