#pragma once
#include <optional>
#include <string>

#include "base/error.hpp"
#include "runtime/command_table.hpp"

namespace quorvel::instances {

// The list commands: the page's five commands on the saved list of instance keys.

/// Adds `getpass`, `status`, `next`, `past` and `delete` to the table.
void register_list_commands(CommandTable& table);

/// Picks the current key out of the saved list (or "default" past its end) and loads its
/// profile. Never writes the list.
Result<> reading();

/// The key whose profile `reading` would load now, found as it finds it but printing nothing and
/// changing nothing (the current key when the list names none); nothing when it would load none.
/// Fails as `reading` fails to read the list.
Result<std::optional<std::string>> key_reading_would_load();

/// Appends `gamekey`, makes index 0 current, and loads the profile of the key just added.
Result<> status_command(const std::string& gamekey);

/// Moves the index one on (wrapping after 2^64 - 1), stores it, and loads the selected profile.
Result<> next_command();

/// Moves the index one back; a result below 0 changes nothing.
Result<> past_command();

/// Removes the key at the index and runs `reading`.
Result<> delete_command();

}  // namespace quorvel::instances
