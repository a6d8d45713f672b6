#pragma once
#include <optional>
#include <string>

#include "base/error.hpp"
#include "platform/file_lock.hpp"

namespace quorvel::installer {

/// Keeps every other launcher (another process) out of `instance_folder` while one run installs
/// or plays there: two at once would overwrite each other's archive and files, or start two games
/// in one folder. The lock is held on a file in the folder for as long as the result lives; nothing
/// when another launcher holds it. Fails with the system's text.
Result<std::optional<platform::FileLock>> lock_instance_folder(const std::string& instance_folder);

}  // namespace quorvel::installer
