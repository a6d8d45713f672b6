/*
 * Checks PrivateDownload: a file created fresh in a folder, written, read back through its open
 * handle or a mapping, and deleted when the object is destroyed unless keep() was called. The
 * written helper runs the create, write and finish_writing sequence each test needs before
 * reading, keeping or renaming. The other tests check that create refuses any existing name,
 * symlinks included, and that rename_over moves the file out of a private folder onto its target
 * with exact permission bits.
 */
#include "platform/private_download.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "sandbox.hpp"

namespace quorvel::test {
namespace {

using platform::PrivateDownload;

// Uses EXPECT rather than ASSERT, since gtest's ASSERT macros can only return from functions
// returning void.
PrivateDownload written(const fs::path& folder, const std::string& name, std::string_view bytes) {
    auto download = PrivateDownload::create(folder, name);
    EXPECT_TRUE(download) << download.error().text;
    EXPECT_TRUE(download->write(bytes));
    EXPECT_TRUE(download->finish_writing());
    return std::move(*download);
}

TEST(PrivateDownload, IsReadBackThroughTheOpenFileAndGoneUnlessInstalled) {
    Sandbox sandbox;
    // The explicit length keeps the embedded NUL and the 0xff byte, 19 bytes in all, so a reader
    // that stops at NUL would fail.
    const std::string bytes("package bytes\0\xff end", 19);
    {
        auto download = written(sandbox.path(), "p.deb", bytes);
        ASSERT_EQ(download.size(), bytes.size());
        std::string head(7, '\0');
        EXPECT_EQ(download.read_at(0, head), 7u);
        EXPECT_EQ(head, "package");
        std::string tail(100, '\0');
        // Asking for 100 bytes at offset 8 gets only the 11 that remain, so the returned count,
        // not the buffer size, bounds the comparison.
        auto read = download.read_at(8, tail);
        ASSERT_TRUE(read);
        EXPECT_EQ(tail.substr(0, *read), bytes.substr(8));
        auto mapped = download.map();
        ASSERT_TRUE(mapped) << mapped.error().text;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped->bytes().data()), mapped->bytes().size()), bytes);
    }
    // The scope ended without keep(), so destroying the download removed its file.
    EXPECT_FALSE(fs::exists(sandbox.path() / "p.deb"));
    {
        auto kept = written(sandbox.path(), "p.deb", bytes);
        // keep() lets the file outlive the object, so its bytes can be read back by name.
        kept.keep();
    }
    EXPECT_EQ(read_bytes(sandbox.path() / "p.deb"), bytes);
}

TEST(PrivateDownload, NeverOpensAFileThatIsAlreadyThere) {
    Sandbox sandbox;
    write_bytes(sandbox.path() / "planted", "someone else's");
    // create fails instead of opening or truncating the existing file, whose content stays as
    // planted.
    EXPECT_FALSE(PrivateDownload::create(sandbox.path(), "planted"));
    EXPECT_EQ(read_bytes(sandbox.path() / "planted"), "someone else's");
#ifndef _WIN32
    // Nor a link planted at the name, dangling or not: the bytes never reach its target.
    fs::create_symlink(sandbox.path() / "target", sandbox.path() / "dangling");
    fs::create_symlink(sandbox.path() / "planted", sandbox.path() / "link");
    EXPECT_FALSE(PrivateDownload::create(sandbox.path(), "dangling"));
    EXPECT_FALSE(PrivateDownload::create(sandbox.path(), "link"));
    EXPECT_FALSE(fs::exists(sandbox.path() / "target"));
    EXPECT_EQ(read_bytes(sandbox.path() / "planted"), "someone else's");
#endif
}

TEST(PrivateDownload, IsRenamedOverItsTargetAsTheSameFile) {
    Sandbox sandbox;
    write_bytes(sandbox.path() / "Launcher.AppImage", "old");
    // The download is made in a private folder created inside the target's own folder.
    auto folder = platform::make_private_folder_in(sandbox.path(), ".update-");
    ASSERT_TRUE(folder) << folder.error().text;
    {
        auto download = written(*folder, "Launcher.AppImage", "new");
        ASSERT_TRUE(download.make_executable());
        auto renamed = download.rename_over(sandbox.path() / "Launcher.AppImage");
        ASSERT_TRUE(renamed) << renamed.error().text;
        // After rename_over, path() reports the target rather than the private folder.
        EXPECT_EQ(download.path(), sandbox.path() / "Launcher.AppImage");
    }
    EXPECT_EQ(read_bytes(sandbox.path() / "Launcher.AppImage"), "new");
    // The file was moved out, leaving the private folder empty.
    EXPECT_TRUE(fs::is_empty(*folder));
#ifndef _WIN32
    struct stat info{};
    ASSERT_EQ(::stat(folder->c_str(), &info), 0);
    // The 07777 mask keeps the setuid, setgid and sticky bits in the comparison, so the folder
    // must be exactly 0700 and the renamed program exactly 0755.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat((sandbox.path() / "Launcher.AppImage").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
#endif
}

}  // namespace
}  // namespace quorvel::test
