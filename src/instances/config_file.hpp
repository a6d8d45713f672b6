#pragma once
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "platform/file_lock.hpp"

namespace quorvel::instances {

/// Where the instance list lives: the folder "QuorvelLauncher" in the Documents folder.
struct ConfigPaths {
    std::filesystem::path folder;
    std::filesystem::path file;  // folder / "config.json"
};

/// Finds the Documents folder and makes sure the launcher's folder exists (creating it and any
/// missing parents). Fails with "No document directory found" or the system's text.
Result<ConfigPaths> locate_config();

/// Takes "config.json.lock" beside the file, so that launchers running at once take turns at
/// each load, change and store of the list; the threads of one launcher take turns first,
/// through `instance_list_lock`. Fails with the system's text.
Result<platform::FileLock> lock_config(const ConfigPaths& paths);

/// The document in the file, or nothing when the file is absent (the caller decides what that
/// means). Fails with the system's or the JSON reader's text when the file cannot be read, is
/// not UTF-8, nests arrays or objects more than 512 levels deep, or is not exactly one JSON value.
Result<std::optional<nlohmann::json>> load_config(const std::filesystem::path& file);

/// What the list holds before anything was ever saved.
nlohmann::json default_config();

/// The written form: members sorted, two-space indent, raw UTF-8, no final line break.
std::string config_text(const nlohmann::json& document);

/// Replaces the file with the whole document in its written form.
Result<> store_config(const std::filesystem::path& file, const nlohmann::json& document);

}  // namespace quorvel::instances
