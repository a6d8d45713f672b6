#pragma once
#include <string_view>
#include <utility>
#include <vector>

// Names relative to an instance folder, as an archive, the clean-up list or the profile's
// `instance` write them: "/" and "\" both separate folders, whatever the system.

namespace quorvel::server_contract {

bool is_name_separator(char c);

/// Every name along `relative`, in order, empty ones and "." included: "a\b//c" gives "a", "b",
/// "", "c"; "" gives one empty name.
std::vector<std::string_view> names_along(std::string_view relative);

/// The folder part and the last name of a relative path: "a\b/c.txt" gives "a\b/" and "c.txt",
/// "a/" gives "a/" and "".
std::pair<std::string_view, std::string_view> split_folder_and_file(std::string_view relative);

}  // namespace quorvel::server_contract
