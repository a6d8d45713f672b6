#pragma once
#include <string>

// Settings fixed when the program is built (CMake cache variables QUORVEL_*). Nothing is read
// from a command line or a settings file at run time; tests replace values in their own process.

namespace quorvel::settings {

inline constexpr const char* product_name = "Quorvel Launcher";
/// The program's semantic version: the project's own, from the build.
inline constexpr const char* version = QUORVEL_VERSION;

/// Host name (and optional ":port") of the content server.
std::string content_host();
std::string app_id();
/// 19-digit decimal text.
std::string discord_application_id();
/// Base64 of the minisign public-key file.
std::string updater_pubkey();
/// A PEM file trusted besides the system store; empty in production.
std::string extra_ca_file();

/// For tests: point the program at a loopback server.
void replace_content_host(std::string host);
void replace_discord_application_id(std::string id);

}  // namespace quorvel::settings
