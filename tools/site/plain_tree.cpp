/*
 * Walks a folder of the site without following links, handing each folder and regular file to a
 * visitor and recording everything else as a problem line instead of failing. The error_code
 * overloads are used throughout, so an unreadable folder ends the loop and becomes the one
 * failure, while links and special files only add to `problems` and the walk goes on. The
 * visitor's return value prunes folders.
 */
#include "plain_tree.hpp"

namespace quorvel::site {

namespace fs = std::filesystem;

Result<> walk_plain_tree(const fs::path& folder, const fs::path& site_folder, std::vector<std::string>& problems,
                         const PlainVisitor& visit) {
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        // symlink_status reads the entry itself, not what a link points at, so a link is reported
        // here instead of entered.
        const fs::file_status status = entry.symlink_status(error);
        if (error) break;
        const std::string shown = entry.path().lexically_relative(site_folder).generic_string();
        if (fs::is_symlink(status)) {
            problems.push_back(shown +
                               ": a symbolic link (a site holds plain files only; a link could lead to any "
                               "file, a secret key included)");
        } else if (fs::is_directory(status) || fs::is_regular_file(status)) {
            const std::string relative = entry.path().lexically_relative(folder).generic_string();
            // Only a folder can be pruned; false returned for a regular file changes nothing.
            if (!visit({entry, status, relative, shown}) && fs::is_directory(status)) it.disable_recursion_pending();
        } else {
            problems.push_back(shown + ": not a regular file");
        }
    }
    if (error) return fail("cannot read the folder " + folder.string() + ": " + error.message());
    return {};
}

}  // namespace quorvel::site
