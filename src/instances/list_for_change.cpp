/*
 * Opens the saved list for a changing command. This launcher's mutex is taken before the other
 * launchers' file lock. Both move into the returned value and last as long as it does. A failed
 * step returns early and releases whatever was already taken.
 */
#include "instances/list_for_change.hpp"

#include "instances/list_lock.hpp"

namespace quorvel::instances {

Result<ListForChange> open_list_for_change() {
    std::unique_lock commands_kept_out(instance_list_lock());
    auto paths = locate_config();
    if (!paths) return std::unexpected(paths.error());
    auto launchers_kept_out = lock_config(*paths);
    if (!launchers_kept_out) return std::unexpected(launchers_kept_out.error());
    auto loaded = load_config(paths->file);
    if (!loaded) return std::unexpected(loaded.error());
    const bool saved = loaded->has_value();
    return ListForChange{
        .commands_kept_out = std::move(commands_kept_out),
        .paths = std::move(*paths),
        .launchers_kept_out = std::move(*launchers_kept_out),
        .saved = saved,
        .document = saved ? std::move(**loaded) : default_config(),
    };
}

}  // namespace quorvel::instances
