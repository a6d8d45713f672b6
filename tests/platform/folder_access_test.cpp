#include "platform/folder_access.hpp"

#include <gtest/gtest.h>

// Links and the kernel's two ways of resolving a path are posix matters; the containment table
// in folder_containment_test.cpp covers both systems.
#ifndef _WIN32

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace quorvel::platform {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void write_all(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& item : fs::recursive_directory_iterator(folder)) names.insert(fs::relative(item.path(), folder));
    return names;
}

// "inst" is the folder opened; "outside" beside it is what links inside "inst" lead to.
class FolderAccess : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox = fs::temp_directory_path() / ("quorvel-folder-" + std::to_string(std::random_device{}()));
        fs::create_directories(sandbox / "inst" / "real" / "deep");
        fs::create_directories(sandbox / "outside" / "sub");
        write_all(sandbox / "outside" / "secret.txt", "secret");
        write_all(inst() / "file.txt", "file");
        fs::create_symlink("../outside", inst() / "linked");
        fs::create_symlink("../../outside", inst() / "real" / "linked");
        fs::create_symlink("../outside/secret.txt", inst() / "link.txt");
        auto opened = Folder::open(inst());
        ASSERT_TRUE(opened) << opened.error().text;
        folder.emplace(std::move(*opened));
    }
    void TearDown() override { fs::remove_all(sandbox); }

    fs::path inst() const { return sandbox / "inst"; }

    fs::path sandbox;
    std::optional<Folder> folder;
};

// Runs `walks` on a thread of its own on which the kernel refuses to resolve a path beneath a
// folder (openat2 fails with EPERM, as in a sandbox that forbids it), so every walk goes one name
// at a time. The filter binds that thread alone and ends with it.
void without_resolving_beneath(const std::function<void()>& walks) {
    std::thread([&] {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        ASSERT_EQ(::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0), 0) << std::strerror(errno);
        ASSERT_EQ(::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program), 0) << std::strerror(errno);
        open_how how{};
        how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        ASSERT_EQ(::syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how), -1);
        ASSERT_EQ(errno, EPERM);
        walks();
    }).join();
}

// Each path is reached with the kernel resolving it beneath the folder, and one name at a time
// (where the kernel cannot: before 5.6, or in a sandbox).
class FolderPaths : public FolderAccess, public ::testing::WithParamInterface<bool> {};

TEST_P(FolderPaths, ReachFoldersBeneathWithoutEverFollowingALink) {
    struct Case {
        std::string relative;
        bool make;
        /// Where the folder reached lies under "inst", "-" for nothing, or the failure's text.
        std::string expected;
    } cases[] = {
        {"", false, ""},
        {"real/deep", false, "real/deep"},
        {"./real//deep/", false, "real/deep"},
        {"real\\deep", false, "real/deep"},
        {"linked", false, "-"},
        {"linked/sub", false, "-"},
        {"real/linked/sub", false, "-"},
        {"link.txt", false, "-"},
        {"real/../real", false, "-"},
        {std::string("real\0/x", 7), false, "-"},
        {"missing", false, "No such file or directory"},
        {"file.txt", false, "Not a directory"},
        {"real", true, "real"},
        {"new/a\\b", true, "new/a/b"},
        {"linked/new", true, "-"},
        {"real/linked/new", true, "-"},
        {"real/new/../x", true, "-"},
        {"file.txt/x", true, "Not a directory"},
    };
    const auto walk_all = [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.relative + (c.make ? " (made)" : ""));
            auto reached = c.make ? folder->make_folders(c.relative) : folder->open_folder(c.relative);
            if (!reached) {
                EXPECT_EQ(reached.error().text, c.expected);
                continue;
            }
            if (!*reached) {
                EXPECT_EQ("-", c.expected);
                continue;
            }
            // A file made through the folder reached shows where it lies.
            auto probe = (*reached)->replace_file("probe");
            ASSERT_TRUE(probe && *probe);
            ASSERT_TRUE((*probe)->commit());
            EXPECT_TRUE(fs::is_regular_file(inst() / c.expected / "probe"));
            fs::remove(inst() / c.expected / "probe");
        }
    };
    if (GetParam())
        without_resolving_beneath(walk_all);
    else
        walk_all();
    EXPECT_EQ(names_in(sandbox / "outside"), (std::set<std::string>{"secret.txt", "sub"}));
}

INSTANTIATE_TEST_SUITE_P(Resolution, FolderPaths, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "name_by_name" : "by_the_kernel"; });

TEST_F(FolderAccess, ReplacementTakesThePlaceOfTheFileNeverWritingThroughIt) {
    // A hard-linked twin outside keeps its content; the permissions of the file replaced stay.
    write_all(inst() / "shared.txt", "old");
    fs::permissions(inst() / "shared.txt", fs::perms(0640));
    fs::create_hard_link(inst() / "shared.txt", sandbox / "outside" / "twin.txt");
    auto shared = folder->replace_file("shared.txt");
    ASSERT_TRUE(shared && *shared);
    ASSERT_TRUE((*shared)->content().write(std::string_view("new")));
    EXPECT_EQ(read_all(inst() / "shared.txt"), "old") << "nothing changes before the commit";
    ASSERT_TRUE((*shared)->commit());
    EXPECT_EQ(read_all(inst() / "shared.txt"), "new");
    EXPECT_EQ(read_all(sandbox / "outside" / "twin.txt"), "old");
    EXPECT_EQ(fs::status(inst() / "shared.txt").permissions(), fs::perms(0640));

    // Dropped uncommitted: the old file as it was, and no temporary file left behind.
    const auto before = names_in(inst());
    {
        auto dropped = folder->replace_file("file.txt");
        ASSERT_TRUE(dropped && *dropped);
        ASSERT_TRUE((*dropped)->content().write(std::string_view("changed")));
    }
    EXPECT_EQ(read_all(inst() / "file.txt"), "file");
    EXPECT_EQ(names_in(inst()), before);

    auto durable = folder->replace_file("marker.txt");
    ASSERT_TRUE(durable && *durable);
    ASSERT_TRUE((*durable)->content().write(std::string_view("1.0")));
    ASSERT_TRUE((*durable)->commit_durably());
    EXPECT_EQ(read_all(inst() / "marker.txt"), "1.0");

    auto through_link = folder->replace_file("link.txt");
    ASSERT_TRUE(through_link);
    EXPECT_FALSE(*through_link);
    for (const std::string name : {"real", "", "."}) {
        auto over_folder = folder->replace_file(name);
        ASSERT_FALSE(over_folder) << name;
        EXPECT_EQ(over_folder.error().text, "Is a directory");
    }
    EXPECT_EQ(read_all(sandbox / "outside" / "secret.txt"), "secret");
}

TEST_F(FolderAccess, MakingFilesDurablePassesOverWhatIsNoLongerAFileItWrote) {
    // Between the install's writes and its flush, a name may have become a link, a pipe (whose
    // blocking open would never return) or nothing; none of them is opened, none fails the flush.
    write_all(inst() / "real" / "deep" / "mod.jar", "jar");
    ASSERT_EQ(::mkfifo((inst() / "pipe").c_str(), 0600), 0);
    const std::vector<std::string> written{
        "file.txt",          "real/deep/mod.jar",      "real\\deep", "link.txt",
        "linked/secret.txt", "real/linked/secret.txt", "pipe",       "missing.txt",
        "gone/x.txt",        "../outside/secret.txt",  "",
    };
    auto durable = folder->make_durable(written);
    ASSERT_TRUE(durable) << durable.error().text;
    EXPECT_EQ(read_all(inst() / "file.txt"), "file");
    EXPECT_EQ(read_all(inst() / "real" / "deep" / "mod.jar"), "jar");
    EXPECT_EQ(read_all(sandbox / "outside" / "secret.txt"), "secret");
}

// A download's part lives under a fixed name across runs: what is found there is continued only
// when it is a plain file of this folder's own, and then from its end.
TEST_F(FolderAccess, AKeptPartIsContinuedOnlyWhenItIsAFileOfItsOwn) {
    write_all(sandbox / "outside" / "twin.bin", "twin");
    struct Case {
        std::string name;
        std::function<void()> plant;
        std::string continued_from;
    } cases[] = {
        {"nothing there", [] {}, ""},
        {"a part", [&] { write_all(inst() / "part", "abc"); }, "abc"},
        {"a link", [&] { fs::create_symlink("../outside/secret.txt", inst() / "part"); }, ""},
        {"a hard link", [&] { fs::create_hard_link(sandbox / "outside" / "twin.bin", inst() / "part"); }, ""},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo((inst() / "part").c_str(), 0600), 0); }, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(inst() / "part");
        fs::remove(inst() / "whole");
        c.plant();
        {
            auto part = folder->continue_file("part", "whole");
            ASSERT_TRUE(part && *part) << (part ? "skipped" : part.error().text);
            EXPECT_EQ((*part)->content().size(), c.continued_from.size());
            ASSERT_TRUE((*part)->content().write(std::string_view("de")));
            ASSERT_TRUE((*part)->keep());
        }
        EXPECT_EQ(read_all(inst() / "part"), c.continued_from + "de") << "kept under its own name";
        EXPECT_FALSE(fs::exists(inst() / "whole"));
        auto again = folder->continue_file("part", "whole");
        ASSERT_TRUE(again && *again);
        ASSERT_TRUE((*again)->content().restart());
        ASSERT_TRUE((*again)->content().write(std::string_view("new")));
        ASSERT_TRUE((*again)->commit());
        EXPECT_EQ(read_all(inst() / "whole"), "new");
        EXPECT_FALSE(fs::exists(inst() / "part"));
        EXPECT_EQ(read_all(sandbox / "outside" / "secret.txt"), "secret");
        EXPECT_EQ(read_all(sandbox / "outside" / "twin.bin"), "twin");
    }
}

TEST_F(FolderAccess, SmallFilesAreReadOnlyWhenTheyArePlainFilesWithinTheLimit) {
    ASSERT_EQ(::mkfifo((inst() / "pipe").c_str(), 0600), 0);
    // Each answers without failing; only a plain file within the limit gives content.
    auto read = [&](const char* name, std::size_t limit) {
        auto content = folder->read_small_file(name, limit);
        EXPECT_TRUE(content) << name << ": " << content.error().text;
        return content ? *content : std::optional<std::string>("failed");
    };
    EXPECT_EQ(read("file.txt", 4), std::optional<std::string>("file"));
    for (const char* name : {"link.txt", "pipe", "real", "missing", "linked/secret.txt", ".."})
        EXPECT_EQ(read(name, 100), std::nullopt) << name;
    EXPECT_EQ(read("file.txt", 3), std::nullopt) << "over the limit";
}

TEST_F(FolderAccess, TypesAndRemovalSeeLinksAsThemselves) {
    EXPECT_EQ(folder->type_of("file.txt"), EntryType::file);
    EXPECT_EQ(folder->type_of("real"), EntryType::folder);
    EXPECT_EQ(folder->type_of(""), EntryType::folder);
    EXPECT_EQ(folder->type_of("linked"), EntryType::link);
    EXPECT_EQ(folder->type_of("link.txt"), EntryType::link);
    EXPECT_EQ(folder->type_of("missing").error().text, "No such file or directory");
    EXPECT_EQ(folder->type_of("real/deep").error().text, "Invalid argument");

    EXPECT_EQ(folder->remove_file("real"), std::errc::is_a_directory);
    EXPECT_EQ(folder->remove_file(""), std::errc::is_a_directory);
    EXPECT_EQ(folder->remove_file("missing"), std::errc::no_such_file_or_directory);
    EXPECT_EQ(folder->remove_file("../outside/secret.txt"), std::errc::invalid_argument);
    EXPECT_FALSE(folder->remove_file("link.txt"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(inst() / "link.txt")));
    EXPECT_EQ(read_all(sandbox / "outside" / "secret.txt"), "secret");
}

}  // namespace
}  // namespace quorvel::platform

#endif  // _WIN32
