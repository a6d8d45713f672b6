#pragma once
#include <filesystem>
#include <system_error>

namespace quorvel::platform {

/// Removes `path` as a file: a folder is never removed (that is an error, not a no-op).
/// A path that does not exist gives `std::errc::no_such_file_or_directory`.
std::error_code remove_file(const std::filesystem::path& path);

}  // namespace quorvel::platform
