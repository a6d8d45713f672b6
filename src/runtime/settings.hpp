#pragma once
#include <string>

// Settings fixed when the program is built (CMake cache variables QUORVEL_*). Nothing is read
// from a command line or a settings file at run time. The values live in a generated source that
// each program links (quorvel_settings() in CMakeLists.txt); the test programs link their own.

namespace quorvel::settings {

inline constexpr const char* product_name = "Quorvel Launcher";
/// The program's semantic version (QUORVEL_VERSION, the project's own unless the build sets it).
extern const char version[];

/// Host name (and optional ":port") of the content server.
std::string content_host();
std::string app_id();
/// 19-digit decimal text.
std::string discord_application_id();
/// Base64 of the minisign public-key file.
std::string updater_pubkey();
/// A PEM file trusted besides the system store; empty in production.
std::string extra_ca_file();

}  // namespace quorvel::settings
