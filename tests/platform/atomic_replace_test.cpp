#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.hpp"
#include "platform/process.hpp"
#include "platform/sandbox.hpp"
#include "support/ordinary_user.hpp"

namespace quorvel::platform {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::Sandbox;
using test::write_bytes;

const std::string old_bytes = "{\"gamekeys\": [\"uno\"], \"value\": 0}";
const std::string new_bytes = "{\"gamekeys\": [\"uno\", \"dos\"], \"value\": 1}";
constexpr fs::perms old_mode = fs::perms::owner_read | fs::perms::owner_write;

struct ReplaceRow {
    const char* what;
    std::string name;  ///< the path written, under the test's folder
    std::vector<std::string> folders;
    std::vector<std::string> files;                          ///< hold `old_bytes`, mode 0600
    std::vector<std::pair<std::string, std::string>> links;  ///< name, target as written ("{s}" expanded)
    std::string replaced;            ///< the file holding `new_bytes` afterwards; empty: the write fails
    std::string error;               ///< the system's text for that failure
    bool folders_read_only = false;  ///< the folders lose their write permission; written as an ordinary user
};

TEST(WriteFileAtomically, ReplacesTheFileTheNameLeadsToAndNothingElse) {
    // clang-format off
    const std::vector<ReplaceRow> rows = {
        {.what = "a file", .name = "config.json", .files = {"config.json"}, .replaced = "config.json"},
        {.what = "no file yet", .name = "config.json", .replaced = "config.json"},
        {.what = "a name with blanks and accents", .name = "Carpeta ñ/config uno.json", .folders = {"Carpeta ñ"},
         .files = {"Carpeta ñ/config uno.json"}, .replaced = "Carpeta ñ/config uno.json"},
        {.what = "a missing folder", .name = "missing/config.json", .error = "No such file or directory"},
        {.what = "a folder at the name", .name = "config.json", .folders = {"config.json"}, .error = "Is a directory"},
#ifndef _WIN32
        {.what = "a link beside its target", .name = "config.json", .files = {"real.json"},
         .links = {{"config.json", "real.json"}}, .replaced = "real.json"},
        {.what = "a link into another folder", .name = "config.json", .folders = {"store"},
         .files = {"store/config.json"}, .links = {{"config.json", "store/config.json"}},
         .replaced = "store/config.json"},
        {.what = "an absolute link", .name = "config.json", .folders = {"store"}, .files = {"store/config.json"},
         .links = {{"config.json", "{s}/store/config.json"}}, .replaced = "store/config.json"},
        {.what = "a chain of links, each relative to its own folder", .name = "config.json", .folders = {"store"},
         .files = {"store/real.json"}, .links = {{"config.json", "store/link.json"}, {"store/link.json", "real.json"}},
         .replaced = "store/real.json"},
        {.what = "a link to nothing yet", .name = "config.json", .folders = {"store"},
         .links = {{"config.json", "store/new.json"}}, .replaced = "store/new.json"},
        {.what = "a loop of links", .name = "config.json",
         .links = {{"config.json", "a.json"}, {"a.json", "config.json"}},
         .error = "Too many levels of symbolic links"},
        {.what = "a link to a folder", .name = "config.json", .folders = {"store"}, .links = {{"config.json", "store"}},
         .error = "Is a directory"},
        {.what = "a folder the user may not write in", .name = "locked/config.json", .folders = {"locked"},
         .files = {"locked/config.json"}, .error = "Permission denied", .folders_read_only = true},
#endif
        // Windows rows go beside these, in their own block.
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Sandbox sandbox;
        const auto& top = sandbox.path();
        auto path = [&](const std::string& name) { return top / test::utf8_path(name); };
        for (const auto& folder : row.folders) fs::create_directories(path(folder));
        for (const auto& file : row.files) {
            write_bytes(path(file), old_bytes);
            fs::permissions(path(file), old_mode);
        }
        for (const auto& [link, target] : row.links)
            fs::create_symlink(test::utf8_path(sandbox.expand(target)), path(link));
        if (row.folders_read_only)
            for (const auto& folder : row.folders)
                fs::permissions(path(folder), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                fs::perm_options::remove);
        auto names = test::names_under(top);

        Result<> written;
        {
            std::optional<test::AsOrdinaryUser> ordinary;
            if (row.folders_read_only) ordinary.emplace();
            written = write_file_atomically(path(row.name), new_bytes);
        }

        if (row.replaced.empty()) {
            ASSERT_FALSE(written);
#ifndef _WIN32
            EXPECT_EQ(written.error().text, row.error);
#endif
        } else {
            ASSERT_TRUE(written) << written.error().text;
            EXPECT_EQ(read_bytes(path(row.replaced)), new_bytes);
#ifndef _WIN32
            // Windows has no mode to keep (its attributes are a test of their own).
            const bool existed = std::find(row.files.begin(), row.files.end(), row.replaced) != row.files.end();
            if (existed) {
                EXPECT_EQ(fs::status(path(row.replaced)).permissions(), old_mode);
            }
#endif
            names.insert(row.replaced);
        }
        // No temporary file stays behind, links stay links, and every other file is as it was.
        EXPECT_EQ(test::names_under(top), names);
        for (const auto& [link, target] : row.links) {
            ASSERT_TRUE(fs::is_symlink(path(link))) << link;
            EXPECT_EQ(fs::read_symlink(path(link)), test::utf8_path(sandbox.expand(target))) << link;
        }
        for (const auto& file : row.files) {
            if (file != row.replaced) {
                EXPECT_EQ(read_bytes(path(file)), old_bytes) << file;
            }
        }
    }
}

TEST(WriteFileAtomically, TheFileReplacedKeepsItsMode) {
    struct Row {
        const char* what;
        std::optional<fs::perms> mode;  ///< the old file's; none: there is no old file
    };
    const std::vector<Row> rows = {
        {"no old file: made like any new file", std::nullopt},
#ifndef _WIN32
        {"private", fs::perms(0600)},
        {"group may read", fs::perms(0640)},
        {"everyone may read", fs::perms(0644)},
        {"executable", fs::perms(0755)},
#endif
        // Windows rows (attributes) are a test of their own.
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Sandbox sandbox;
        const auto file = sandbox.path() / "config.json";
        // A file made the ordinary way shows what the process's defaults give a new file.
        const auto reference = sandbox.path() / "reference";
        write_bytes(reference, "");
        if (row.mode) {
            write_bytes(file, old_bytes);
            fs::permissions(file, *row.mode);
        }
        auto written = write_file_atomically(file, new_bytes);
        ASSERT_TRUE(written) << written.error().text;
        EXPECT_EQ(read_bytes(file), new_bytes);
        EXPECT_EQ(fs::status(file).permissions(), row.mode.value_or(fs::status(reference).permissions()));
    }
}

#ifdef _WIN32
// Windows keeps no mode but attributes: the new file keeps the old one's hidden and system ones
// (config.json hidden by its user stays hidden), and no temporary file is left. (A read-only file
// is refused by Windows' own rename; wine's rename replaces it, so that is not checked here.)
TEST(WriteFileAtomically, TheFileReplacedKeepsItsAttributes) {
    struct Row {
        const char* what;
        DWORD attributes;  ///< the old file's
    };
    const std::vector<Row> rows = {
        {"hidden", FILE_ATTRIBUTE_HIDDEN},
        {"hidden and system", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
    };
    constexpr DWORD checked = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Sandbox sandbox;
        const auto file = sandbox.path() / "config.json";
        write_bytes(file, old_bytes);
        ASSERT_TRUE(::SetFileAttributesW(file.c_str(), row.attributes));
        ASSERT_EQ(::GetFileAttributesW(file.c_str()) & checked, row.attributes) << "the file system keeps them";
        const auto names = test::names_under(sandbox.path());

        auto written = write_file_atomically(file, new_bytes);

        ASSERT_TRUE(written) << written.error().text;
        EXPECT_EQ(read_bytes(file), new_bytes);
        EXPECT_EQ(::GetFileAttributesW(file.c_str()) & checked, row.attributes);
        EXPECT_EQ(test::names_under(sandbox.path()), names);
        ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);  // so the sandbox can go
    }
}
#else
// A real process that the system ends in the middle of writing the new content (it writes past
// a file-size limit): the name still holds the old file, whole, with its mode.
TEST(WriteFileAtomically, ACrashWhileWritingLeavesTheOldFile) {
    Sandbox sandbox;
    const auto file = sandbox.path() / "config.json";
    write_bytes(file, old_bytes);
    fs::permissions(file, old_mode);

    auto writer = start_process(QUORVEL_INTERRUPTED_WRITER, test::utf8_text(file));
    ASSERT_TRUE(writer) << writer.error().text;
    auto end = wait_for_process(*writer);
    ASSERT_TRUE(end) << end.error().text;
    ASSERT_EQ(end->signal_name, "SIGXFSZ") << "the writer was not stopped inside its write";

    EXPECT_EQ(read_bytes(file), old_bytes);
    EXPECT_EQ(fs::status(file).permissions(), old_mode);
    // The new content's beginning went to a file of its own, which never took the name.
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(sandbox.path()))
        if (entry.path() != file) others.push_back(read_bytes(entry.path()));
    ASSERT_EQ(others.size(), 1u);
    EXPECT_FALSE(others[0].empty());
    EXPECT_EQ(others[0].find_first_not_of('n'), std::string::npos) << "the writer writes only 'n'";
}
#endif

}  // namespace
}  // namespace quorvel::platform
