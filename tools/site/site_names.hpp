#pragma once
#include <optional>
#include <string>
#include <string_view>

// What names and addresses the launcher can carry: the rules every file name, key, version and
// `web` address of a site must pass before anything is written.

namespace quorvel::site {

/// Why a file path (relative, "/" between folders) cannot travel in an archive or a clean-up
/// list, or nothing when it can: it must stay inside its folder and be a name the player's
/// system can create (UTF-8, no control characters, none of \ : * ? " < > |, no name Windows
/// refuses).
std::optional<std::string> file_name_problem(std::string_view relative_path);

/// Why Windows cannot create a file or folder called `name` (one part of a path), or nothing: a
/// device name (aux, nul.jar, com1.txt, in any case) or a name ending in a blank or a dot. The
/// launcher's own rule, so the tool refuses exactly what the player's Windows would.
std::optional<std::string> windows_name_problem(std::string_view name);

/// `path` with ASCII letters in lower case: two names Windows takes for one ("Mods", "mods") fold
/// to the same text.
std::string case_folded(std::string_view path);

/// Why `instance` cannot be an instance folder name, or nothing: the launcher's own rule first (a
/// folder of its own inside the install root, no NUL byte), then the names any file may have.
std::optional<std::string> instance_name_problem(std::string_view instance);

/// Keys and versions become one segment of an address and of a file name: letters, digits,
/// ".", "_", "-" and "~", not "." or "..".
bool is_plain_segment(std::string_view text);

/// The folder under the served tree that an https address's path names ("packs/A%20B/" gives
/// "packs/A B"), or the reason it cannot: not https, no final "/", or a path part that is empty,
/// "." or "..", or needs encoding it lacks.
struct ServedPath {
    std::string host;
    std::string folder;  // decoded, "/" between parts, no leading or trailing "/"
};
struct AddressProblem {
    std::string reason;
};
std::optional<AddressProblem> web_address_problem(std::string_view address);
ServedPath served_path(std::string_view address);  // for an address without a problem

}  // namespace quorvel::site
