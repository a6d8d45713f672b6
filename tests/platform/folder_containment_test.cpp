#include "platform/folder_access.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/sandbox.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace quorvel::platform {
namespace {

namespace fs = std::filesystem;
using test::utf8_path;

struct ContainmentRow {
    std::string relative;
    /// The folder made, under "inst", with "/" between names; "-": nothing is made.
    std::string made;
};

// The names an archive or a clean-up list may hold, written the ways both systems write them:
// whatever the separators, a path reaches only beneath the folder it starts from.
TEST(FolderContainment, MakesFoldersOnlyBeneathTheFolder) {
    const std::vector<ContainmentRow> rows = {
        {"a/b", "a/b"},
        {"a\\b", "a/b"},
        {"./a//b\\", "a/b"},
        {"Carpeta ñ\\Ελληνικά", "Carpeta ñ/Ελληνικά"},
        {"..", "-"},
        {"..\\outside", "-"},
        {"a\\..\\..\\outside", "-"},
        {"a/../b", "-"},
#ifdef _WIN32
        // A ":" names a drive or another stream of a file, never a name in this folder.
        {"C:\\outside", "-"},
        {"c:outside", "-"},
        {"\\\\?\\C:\\outside", "-"},
        {"a\\b:stream", "-"},
        // A leading separator only means something to a whole path; here it is one more separator.
        {"\\\\server\\share", "server/share"},
#else
        {"C:\\x", "C:/x"},
#endif
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.relative);
        test::Sandbox sandbox;
        const auto inst = sandbox.path() / "inst";
        fs::create_directories(inst);
        fs::create_directories(sandbox.path() / "outside");
        auto folder = Folder::open(inst);
        ASSERT_TRUE(folder) << folder.error().text;

        auto made = folder->make_folders(row.relative);
        ASSERT_TRUE(made) << made.error().text;
        std::set<std::string> expected;
        if (row.made == "-") {
            EXPECT_FALSE(*made);
        } else {
            EXPECT_TRUE(*made);
            for (auto end = row.made.find('/'); end != std::string::npos; end = row.made.find('/', end + 1))
                expected.insert(row.made.substr(0, end));
            expected.insert(row.made);
        }
        EXPECT_EQ(test::names_under(inst), expected);
        EXPECT_TRUE(test::names_under(sandbox.path() / "outside").empty());
    }
}

// A link to a folder outside (a symbolic link, a junction on Windows) is never gone through, and
// is removed as itself.
TEST(FolderContainment, ALinkInsideLeadsNowhere) {
    test::Sandbox sandbox;
    const auto inst = sandbox.path() / "inst";
    const auto outside = sandbox.path() / "outside";
    fs::create_directories(inst);
    fs::create_directories(outside);
    test::write_bytes(outside / "secret.txt", "secret");
    std::error_code linked;
#ifdef _WIN32
    // The C++ library makes no links here; the system's call does (without privilege in developer mode).
    if (!::CreateSymbolicLinkW((inst / "linked").c_str(), outside.c_str(),
                               SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        linked.assign(static_cast<int>(::GetLastError()), std::system_category());
    // wine says yes but makes nothing the system then finds.
    else if (const DWORD made = ::GetFileAttributesW((inst / "linked").c_str());
             made == INVALID_FILE_ATTRIBUTES || (made & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        linked = std::make_error_code(std::errc::function_not_supported);
#else
    fs::create_directory_symlink(outside, inst / "linked", linked);
#endif
    if (linked) GTEST_SKIP() << "this system does not let the test make a link: " << linked.message();
    auto folder = Folder::open(inst);
    ASSERT_TRUE(folder) << folder.error().text;

    for (const std::string relative : {"linked", "linked/sub", "linked\\sub\\deep"}) {
        SCOPED_TRACE(relative);
        auto opened = folder->open_folder(relative);
        ASSERT_TRUE(opened) << opened.error().text;
        EXPECT_FALSE(*opened);
        auto made = folder->make_folders(relative);
        ASSERT_TRUE(made) << made.error().text;
        EXPECT_FALSE(*made);
    }
    auto type = folder->type_of("linked");
    ASSERT_TRUE(type) << type.error().text;
    EXPECT_EQ(*type, EntryType::link);
    auto replacement = folder->replace_file("linked");
    ASSERT_TRUE(replacement) << replacement.error().text;
    EXPECT_FALSE(*replacement);

    EXPECT_EQ(folder->remove_file("linked"), std::error_code());
    EXPECT_EQ(test::names_under(inst), std::set<std::string>{});
    EXPECT_EQ(test::names_under(outside), std::set<std::string>{"secret.txt"});
    EXPECT_EQ(test::read_bytes(outside / "secret.txt"), "secret");
}

// What a replacement leaves: the new content under the name, the old file's content gone, no
// temporary name; dropped uncommitted, nothing changes.
TEST(FolderContainment, AReplacementTakesTheNameOnlyWhenCommitted) {
    test::Sandbox sandbox;
    const auto& inst = sandbox.path();
    test::write_bytes(inst / utf8_path("versión ñ.txt"), "old");
    auto folder = Folder::open(inst);
    ASSERT_TRUE(folder) << folder.error().text;

    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "dropped");
        auto replacement = folder->replace_file("versión ñ.txt");
        ASSERT_TRUE(replacement && *replacement);
        const std::string text = "new";
        ASSERT_TRUE((*replacement)->content().write(text));
        if (commit) {
            auto committed = (*replacement)->commit_durably();
            ASSERT_TRUE(committed) << committed.error().text;
        }
        replacement->reset();
        EXPECT_EQ(test::names_under(inst), std::set<std::string>{"versión ñ.txt"});
        EXPECT_EQ(test::read_bytes(inst / utf8_path("versión ñ.txt")), commit ? "new" : "old");
    }
    auto folder_there = folder->replace_file("");
    ASSERT_FALSE(folder_there);
    auto missing = folder->remove_file("missing.txt");
    EXPECT_EQ(missing, std::errc::no_such_file_or_directory) << missing.message();
}

// A download's part under its private name, on both systems: kept, it stays there and a later run
// continues it from its end; emptied, it starts again; committed, it takes the target's name. Small
// files are read back only within their limit, and what an install wrote is flushed by name.
TEST(FolderContainment, AKeptPartContinuesFromItsEndAndTakesTheNameWhenWhole) {
    test::Sandbox sandbox;
    const auto& inst = sandbox.path();
    fs::create_directories(inst / utf8_path("mods ñ"));
    auto folder = Folder::open(inst);
    ASSERT_TRUE(folder) << folder.error().text;

    for (const std::string piece : {"ab", "cd"}) {
        auto part = folder->continue_file("part.zip", "act.zip");
        ASSERT_TRUE(part && *part) << (part ? "skipped" : part.error().text);
        ASSERT_TRUE((*part)->content().write(piece));
        ASSERT_TRUE((*part)->keep());
    }
    EXPECT_EQ(test::read_bytes(inst / "part.zip"), "abcd");
    EXPECT_EQ(test::names_under(inst), (std::set<std::string>{"mods ñ", "part.zip"}));

    auto last = folder->continue_file("part.zip", "act.zip");
    ASSERT_TRUE(last && *last);
    EXPECT_EQ((*last)->content().size(), 4u);
    ASSERT_TRUE((*last)->content().restart());
    ASSERT_TRUE((*last)->content().write(std::string("whole")));
    ASSERT_TRUE((*last)->commit());
    last->reset();
    EXPECT_EQ(test::read_bytes(inst / "act.zip"), "whole");
    EXPECT_EQ(test::names_under(inst), (std::set<std::string>{"act.zip", "mods ñ"}));

    auto small = folder->read_small_file("act.zip", 5);
    ASSERT_TRUE(small) << small.error().text;
    EXPECT_EQ(*small, std::optional<std::string>("whole"));
    for (const auto& [name, limit] :
         std::vector<std::pair<std::string, std::size_t>>{{"act.zip", 4}, {"missing.txt", 100}, {"mods ñ", 100}}) {
        auto refused = folder->read_small_file(name, limit);
        ASSERT_TRUE(refused) << name << ": " << refused.error().text;
        EXPECT_EQ(*refused, std::nullopt) << name;
    }

    test::write_bytes(inst / utf8_path("mods ñ") / "a.jar", "jar");
    const std::vector<std::string> written{"act.zip", "mods ñ/a.jar", "mods ñ\\a.jar", "missing/b.jar", "../x"};
    auto durable = folder->make_durable(written);
    ASSERT_TRUE(durable) << durable.error().text;
    EXPECT_EQ(test::read_bytes(inst / utf8_path("mods ñ") / "a.jar"), "jar");
}

}  // namespace
}  // namespace quorvel::platform
