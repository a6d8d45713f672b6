/*
 * The test builds one folder holding an entry for every row, then calls remove_file on each row's
 * path and compares the returned error_code with the row's expected errc. After each call it
 * compares the names under the folder with a snapshot taken just before, less the row's name only
 * on success, so a row that removes anything else, or a failing row that removes anything, fails
 * the test. Folders, missing paths and paths through a file give errors, while read-only files and
 * links are removed.
 */
#include "platform/file_removal.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/sandbox.hpp"
#include "support/ordinary_user.hpp"

namespace quorvel::platform {
namespace {

namespace fs = std::filesystem;
using test::utf8_path;
using test::write_bytes;

struct RemovalRow {
    const char* what;
    std::string name;   ///< removed, under the test's folder
    std::errc outcome;  ///< std::errc{}: removed
    // Set only for the row whose failure depends on lacking write permission on the folder; that
    // call runs while a test::AsOrdinaryUser object is alive.
    bool as_ordinary_user = false;
};

// One folder holds an entry for every row; each row may remove its own entry and nothing else.
TEST(RemoveFile, RemovesOnlyAFileAndSaysWhyNot) {
    test::Sandbox sandbox;
    const auto& top = sandbox.path();
    write_bytes(top / "file.txt", "file");
    write_bytes(top / utf8_path("Mis archivos ñ.txt"), "file");
    fs::create_directory(top / "empty");
    fs::create_directory(top / "full");
    write_bytes(top / "full" / "inner.txt", "inner");
#ifndef _WIN32
    write_bytes(top / "read-only.txt", "file");
    // The file itself is not writable, yet its row expects removal, because POSIX removal depends
    // on the folder's permissions, not the file's.
    fs::permissions(top / "read-only.txt", fs::perms(0444));
    fs::create_directory(top / "locked");
    write_bytes(top / "locked" / "entry.txt", "entry");
    // With 0555 no entry of "locked" may be removed; the row runs as an ordinary user because a
    // privileged user may pass over these mode bits.
    fs::permissions(top / "locked", fs::perms(0555));
    write_bytes(top / "target.txt", "target");
    // Relative link targets resolve against the folder holding the link, so these point at entries
    // of top itself.
    fs::create_symlink("target.txt", top / "link-to-file");
    fs::create_symlink("full", top / "link-to-folder");
    fs::create_symlink("missing", top / "dangling-link");
#endif
    const std::vector<RemovalRow> rows = {
        {"a file", "file.txt", std::errc{}},
        {"a name with blanks and accents", "Mis archivos ñ.txt", std::errc{}},
        {"missing", "missing.txt", std::errc::no_such_file_or_directory},
        {"in a missing folder", "missing/file.txt", std::errc::no_such_file_or_directory},
        {"an empty folder", "empty", std::errc::is_a_directory},
        {"a folder with files", "full", std::errc::is_a_directory},
#ifndef _WIN32
        {"a read-only file", "read-only.txt", std::errc{}},
        {"an entry of a folder the user may not write in", "locked/entry.txt", std::errc::permission_denied, true},
        {"a link to a file: the link goes, its file stays", "link-to-file", std::errc{}},
        {"a link to a folder: the link goes, its folder stays", "link-to-folder", std::errc{}},
        {"a link to nothing", "dangling-link", std::errc{}},
        {"a file taken as a folder", "full/inner.txt/x", std::errc::not_a_directory},
#endif
        // Windows rows (a file another program holds open, ...) go beside these, in their own block.
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Taken per row, so each row is checked against what earlier rows left: once "file.txt" is
        // removed, later snapshots no longer list it.
        auto names = test::names_under(top);
        std::error_code outcome;
        {
            std::optional<test::AsOrdinaryUser> ordinary;
            if (row.as_ordinary_user) ordinary.emplace();
            outcome = remove_file(top / utf8_path(row.name));
        }
        EXPECT_EQ(outcome, row.outcome) << outcome.message();
        if (outcome == std::errc{}) names.erase(row.name);
        EXPECT_EQ(test::names_under(top), names);
    }
    // Removing "link-to-folder" left the folder it led to, and that folder's file, in place.
    EXPECT_EQ(test::read_bytes(top / "full" / "inner.txt"), "inner");
}

}  // namespace
}  // namespace quorvel::platform
