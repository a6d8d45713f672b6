/*
 * Turns the instance folder into the native path of its lock file and passes it to
 * FileLock::try_take.
 */
#include "installer/instance_lock.hpp"

#include "installer/install_location.hpp"
#include "platform/paths.hpp"

namespace quorvel::installer {

Result<std::optional<platform::FileLock>> lock_instance_folder(const std::string& instance_folder) {
    return platform::FileLock::try_take(platform::native_path(instance_lock_file(instance_folder)));
}

}  // namespace quorvel::installer
