#pragma once
#include <string_view>

namespace quorvel::shell {

/// The URI scheme under which the built-in page is served.
inline constexpr const char* page_scheme = "quorvel";

#ifdef QUORVEL_DEV_SERVER
/// A development build loads the page from the local development server instead.
inline constexpr std::string_view page_origin = "http://localhost:1420/";
inline constexpr const char* start_address = "http://localhost:1420/";
inline constexpr const char* page_origin_pattern = "http://localhost:1420/*";
#else
inline constexpr std::string_view page_origin = "quorvel://app/";
inline constexpr const char* start_address = "quorvel://app/index.html";
inline constexpr const char* page_origin_pattern = "quorvel://app/*";
#endif

/// True for addresses of the page itself: the only ones the web view may show, and the only
/// page whose messages the bridge answers.
inline bool is_page_address(std::string_view uri) { return uri.starts_with(page_origin); }

}  // namespace quorvel::shell
