#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::platform {

/// The user's Documents folder, or nothing when the system reports none.
std::optional<std::string> documents_dir();

/// The application-data folder: APPDATA on Windows; on Linux APPDATA when set, else
/// $XDG_DATA_HOME, else $HOME/.local/share. Nothing when none of them is set.
std::optional<std::string> app_data_dir();

/// A path built by text concatenation, as the file system must see it: on Linux "\" separates
/// folders like "/". Printed lines keep the text as built.
std::filesystem::path native_path(std::string_view built);

}  // namespace quorvel::platform
