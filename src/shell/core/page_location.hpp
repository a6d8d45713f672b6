#pragma once
#include <string>
#include <string_view>

namespace quorvel::shell {

/// The URI scheme under which the built-in page is served.
inline constexpr const char* page_scheme = "quorvel";

/// Where a page is served from and the address that opens it.
struct PageLocation {
    std::string_view origin;  ///< "scheme://host" or "scheme://host:port", without a path
    const char* start_address;
};

inline constexpr PageLocation built_in_page{"quorvel://app", "quorvel://app/index.html"};
/// A development build loads the page from the local development server instead.
inline constexpr PageLocation dev_server_page{"http://localhost:1420", "http://localhost:1420/"};

#ifdef QUORVEL_DEV_SERVER
inline constexpr PageLocation page_location = dev_server_page;
#else
inline constexpr PageLocation page_location = built_in_page;
#endif
inline constexpr const char* start_address = page_location.start_address;

/// True when `uri` lies on `origin`: the same scheme, host and port, then a path or nothing.
inline bool is_on_origin(std::string_view uri, std::string_view origin) {
    return uri.starts_with(origin) && (uri.size() == origin.size() || uri[origin.size()] == '/');
}

/// The web view's allow-list pattern for injecting scripts into pages of `origin`. Its patterns
/// compare scheme, host and path but never the port (a pattern with a port matches nothing), so
/// the port is left out here; the bridge checks the whole origin before it answers.
inline std::string allow_list_pattern(std::string_view origin) {
    auto host_start = origin.find("://");
    host_start = host_start == std::string_view::npos ? 0 : host_start + 3;
    auto port = origin.find(':', host_start);
    return std::string(origin.substr(0, port)) + "/*";
}

/// True for addresses of the page itself: the only ones the web view may show, and the only
/// page whose messages the bridge answers.
inline bool is_page_address(std::string_view uri) { return is_on_origin(uri, page_location.origin); }

}  // namespace quorvel::shell
