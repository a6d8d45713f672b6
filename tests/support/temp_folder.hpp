#pragma once
#include <filesystem>

namespace quorvel::test {

/// A fresh folder for one test, removed with everything in it: under /tmp on POSIX (short, so
/// Unix socket paths fit), under the user's temporary folder on Windows.
struct TempFolder {
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::filesystem::path path;
};

}  // namespace quorvel::test
