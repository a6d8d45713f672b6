/*
 * Prints a whole nginx.conf or Caddyfile that serves the built tree over HTTPS as the content
 * host. Both texts carry the same rules: no-cache for the profiles under /launchs/ and for
 * /launcher/update.json, which change in place, and a year-long immutable cache for every .zip.
 * Both use byte ranges so downloads resume. The certificate and key paths are the header's
 * placeholder constants, printed unchanged for the maker to replace; host and root are inserted as
 * given.
 */
#include "server_config.hpp"

namespace quorvel::site {
namespace {

// The host fills both the opening comment and server_name, and the root becomes nginx's root. The
// types line names json, zip, txt and mp4, and any other file goes out as
// application/octet-stream.
std::string nginx_config(const std::string& host, const std::string& root) {
    return "# nginx.conf for the launcher's content host " + host +
           ".\n"
           "# Byte ranges and validators (ETag, Last-Modified) are on for static files by default, so a\n"
           "# broken download resumes where it stopped.\n"
           "events {}\n"
           "http {\n"
           "    types { application/json json; application/zip zip; text/plain txt; video/mp4 mp4; }\n"
           "    default_type application/octet-stream;\n"
           "    sendfile on;\n"
           "    server {\n"
           "        listen 443 ssl http2;\n"
           "        server_name " +
           host +
           ";\n"
           "        # Your own certificate and key for " +
           host +
           ".\n"
           "        ssl_certificate " +
           certificate_placeholder + ";\n        ssl_certificate_key " + key_placeholder +
           ";\n"
           "        root " +
           root +
           ";\n"
           "        # Profiles and the update manifest change in place: never served from a cache.\n"
           "        location /launchs/ { add_header Cache-Control \"no-cache\"; }\n"
           "        location = /launcher/update.json { add_header Cache-Control \"no-cache\"; }\n"
           "        # An archive under a version folder never changes: a new version has a new address.\n"
           "        location ~ \\.zip$ { add_header Cache-Control \"public, max-age=31536000, immutable\"; }\n"
           "    }\n"
           "}\n";
}

// The host itself opens the Caddy site block, so Caddy serves it under that name with the given
// certificate pair. `encode gzip` compresses responses.
std::string caddy_config(const std::string& host, const std::string& root) {
    return "# Caddyfile for the launcher's content host " + host +
           ".\n"
           "# file_server answers byte ranges and sends validators (ETag, Last-Modified) by default, so a\n"
           "# broken download resumes where it stopped; it types json, zip, txt and mp4 by their names.\n" +
           host +
           " {\n"
           "    # Your own certificate and key for " +
           host +
           ".\n"
           "    tls " +
           certificate_placeholder + " " + key_placeholder +
           "\n"
           "    root * " +
           root +
           "\n"
           "    encode gzip\n"
           "    # Profiles and the update manifest change in place: never served from a cache.\n"
           "    header /launchs/* Cache-Control \"no-cache\"\n"
           "    header /launcher/update.json Cache-Control \"no-cache\"\n"
           "    # An archive under a version folder never changes: a new version has a new address.\n"
           "    header *.zip Cache-Control \"public, max-age=31536000, immutable\"\n"
           "    file_server\n"
           "}\n";
}

}  // namespace

std::string server_config(WebServer server, const std::string& content_host, const std::string& root) {
    // Any value other than WebServer::nginx gives the Caddyfile.
    return server == WebServer::nginx ? nginx_config(content_host, root) : caddy_config(content_host, root);
}

}  // namespace quorvel::site
