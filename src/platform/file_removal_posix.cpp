#include <unistd.h>

#include <cerrno>

#include "platform/file_removal.hpp"

namespace quorvel::platform {

std::error_code remove_file(const std::filesystem::path& path) {
    // unlink refuses folders (EISDIR), unlike std::filesystem::remove, which would take an empty one.
    if (::unlink(path.c_str()) == 0) return {};
    return std::error_code(errno, std::generic_category());
}

}  // namespace quorvel::platform
