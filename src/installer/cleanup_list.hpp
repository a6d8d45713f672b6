#pragma once
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quorvel::installer {

/// Fetches `web` + "files.txt" and removes the files its first five lines name inside
/// `instance_folder`. A list that is missing (status outside 2xx) or shorter than five lines removes
/// nothing and succeeds. Fails with the client's text, or at the first file that cannot be removed.
Result<> apply_cleanup_list(const std::string& instance_folder, const std::string& web);

/// Removes the file one list line names inside `instance_folder` (the line is assumed not to
/// leave it), printing one of four outcomes with the path `instance_folder` + "/" + line. A line
/// whose way meets a link, the last name included, is skipped without a word. Fails only when the
/// file exists and cannot be removed as a file (a folder, no permission), with the system's text.
Result<> remove_listed_file(const std::string& instance_folder, std::string_view line);

}  // namespace quorvel::installer
