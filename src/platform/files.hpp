#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quorvel::platform {

/// The whole file as bytes; fails with the system's text ("Is a directory", ...).
Result<std::string> read_file(const std::filesystem::path& path);

/// Replaces `path` with `bytes` so that a crash leaves either the old or the new content: the
/// bytes go to a new file in the same folder, are flushed to the disk, and that file is renamed
/// over `path`. When `path` is a symbolic link, the file it leads to is replaced and the link
/// stays; the old file's permissions are kept. Fails with the system's text; the old file is
/// then untouched.
Result<> write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quorvel::platform
