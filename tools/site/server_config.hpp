#pragma once
#include <string>

// `quorvel-site serve --print-config nginx|caddy`: a minimal configuration for a maker's own web
// server, with the types, cache headers and byte ranges the launcher relies on.

namespace quorvel::site {

enum class WebServer { nginx, caddy };

/// Where the maker's own certificate files go; printed as they are, to be replaced.
inline constexpr const char* certificate_placeholder = "/path/to/fullchain.pem";
inline constexpr const char* key_placeholder = "/path/to/privkey.pem";

/// A whole configuration file (nginx.conf or a Caddyfile) serving the built tree `root` as
/// `content_host` over HTTPS on port 443.
std::string server_config(WebServer server, const std::string& content_host, const std::string& root);

}  // namespace quorvel::site
