#include "support/temp_folder.hpp"

#include <random>
#include <string>
#include <system_error>

namespace quorvel::test {

TempFolder::TempFolder() {
#ifdef _WIN32
    const std::filesystem::path base = std::filesystem::temp_directory_path();
#else
    const std::filesystem::path base = "/tmp";
#endif
    // Making the folder is what claims the name: one that exists already is never taken over.
    std::random_device random;
    do path = base / ("qp-" + std::to_string(random()));
    while (!std::filesystem::create_directory(path));
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace quorvel::test
