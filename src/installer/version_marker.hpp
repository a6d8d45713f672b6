#pragma once
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quorvel::installer {

/// True only when the path (links followed) names a regular file; a folder or any failure is false.
bool marker_present(std::string_view marker_path);

/// The marker's whole content, which must be UTF-8. Fails with the system's text, or with a text
/// saying the bytes are not UTF-8.
Result<std::string> read_marker(std::string_view marker_path);

/// `text` without Unicode White_Space at either end (UTF-8).
std::string_view trim_white_space(std::string_view text);

/// The server's and the installed version name the same modpack version: equal bytes once the
/// white space at both ends of each is gone.
bool same_version(std::string_view server, std::string_view client);

}  // namespace quorvel::installer
