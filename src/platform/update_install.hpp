#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.hpp"

// What installing a new version of the launcher needs from the system.

namespace quorvel::platform {

/// The update manifest's key for this build: the system's name, "-", the architecture
/// ("linux-x86_64", "windows-x86_64").
std::string update_platform_key();

/// The file the launcher runs from when it runs as an AppImage; nothing otherwise (always on
/// Windows). See `app_image_of`.
std::optional<std::filesystem::path> running_app_image();

/// The AppImage `executable` runs from, given the environment's `APPIMAGE` and `APPDIR`: every
/// child of an AppImage inherits both, so they count only when both are set, `appimage` names a
/// regular file and `executable` lies inside `appdir` (the AppImage's mounted contents).
std::optional<std::filesystem::path> app_image_of(const char* appimage, const char* appdir,
                                                  const std::filesystem::path& executable);

/// A folder for downloaded update packages ($XDG_CACHE_HOME, else $HOME/.cache); nothing when
/// the system gives none.
std::optional<std::filesystem::path> user_cache_dir();

/// Makes `replacement` executable (mode 0755) and renames it over `target` in one step, so the
/// target is either the old file or the whole new one. Both must be in the same folder.
Result<> replace_with_executable(const std::filesystem::path& replacement, const std::filesystem::path& target);

/// Starts the verified Windows installer `package` unattended, showing only its progress (see
/// passive_installer.hpp), as administrator when `elevated` (the system asks the user first).
/// Not waited for: the launcher ends next, so the installer can replace its files. Elsewhere
/// there is no such installer, and it fails.
Result<> start_passive_installer(const std::filesystem::path& package, bool elevated);

/// Hands `file` to the desktop's default handler for its type (a ".deb" opens in the desktop's
/// package installer). Fails with the desktop's text when no handler takes it.
Result<> open_with_default_handler(const std::filesystem::path& file);

}  // namespace quorvel::platform
