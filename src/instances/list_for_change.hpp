#pragma once
#include <mutex>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "instances/config_file.hpp"
#include "platform/file_lock.hpp"

namespace quorvel::instances {

/// The saved list, opened by a command that changes it. While it lives, this launcher's other
/// list commands (`instance_list_lock`) and other launchers (`lock_config`) wait.
struct ListForChange {
    std::unique_lock<std::mutex> commands_kept_out;
    ConfigPaths paths;
    platform::FileLock launchers_kept_out;
    bool saved = false;       ///< "config.json" existed
    nlohmann::json document;  ///< its document, or `default_config()` when it did not exist

    Result<> store() const { return store_config(paths.file, document); }
};

/// Takes this launcher's lock, finds the file, takes the other launchers' lock and loads the
/// list (the default one when there is no file). Fails with the text of the step that failed.
Result<ListForChange> open_list_for_change();

}  // namespace quorvel::instances
