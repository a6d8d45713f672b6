// A disk that fills up: the extraction and the instance list's write fail with the system's text
// and leave what was there before as it was. Each test mounts a small tmpfs of its own, and is
// skipped where mounting is not allowed.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "installer/extract_archive.hpp"
#include "installer_fixture.hpp"
#include "instances/list_commands.hpp"
#include "runtime/current_gamekey.hpp"

namespace quorvel::test {
namespace {

constexpr const char* disk_full = "No space left on device";

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorvel-disk-XXXXXX";
        disk = mkdtemp(pattern);
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) {
            int error = errno;
            fs::remove(disk);
            GTEST_SKIP() << "a tmpfs cannot be mounted here (" << std::strerror(error) << ")";
        }
        mounted = true;
    }
    void TearDown() override {
        if (!mounted) return;
        ::umount2(disk.c_str(), MNT_DETACH);
        fs::remove(disk);
    }

    // Takes every free block, so that the next byte anyone writes fails.
    void fill_up() const {
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size())) {
        }
    }

    fs::path disk;
    bool mounted = false;
};

TEST_F(FullDisk, ExtractionFailsWithTheSystemsTextAndKeepsTheInstalledVersion) {
    const auto folder = disk / "inst";
    write_bytes(folder / "minecraft/versioncl.txt", "1.0\n");
    write_bytes(folder / "minecraft/mods/old.jar", "old");
    // Zeros pack small: the archive fits, its content does not.
    write_zip(folder / "act.zip", {{.name = "minecraft/", .unix_mode = 040755},
                                   {.name = "minecraft/mods/big.bin", .data = std::string(1 << 20, '\0')},
                                   {.name = "minecraft/versioncl.txt", .data = "2.0\n"}});

    auto extracted = installer::extract_archive(folder.string());
    ASSERT_FALSE(extracted);
    EXPECT_EQ(extracted.error().text, disk_full);
    EXPECT_EQ(read_bytes(folder / "minecraft/versioncl.txt"), "1.0\n");
    EXPECT_EQ(read_bytes(folder / "minecraft/mods/old.jar"), "old");
}

TEST_F(FullDisk, AListThatCannotBeWrittenStaysAsItWas) {
    const char* saved_home = std::getenv("HOME");
    const std::string home_before = saved_home ? saved_home : "";
    setenv("HOME", disk.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (disk / ".config").c_str(), 1);
    const auto folder = disk / "Documents" / "QuorvelLauncher";
    const std::string list = "{\n  \"gamekeys\": [\n    \"a\"\n  ],\n  \"value\": 0\n}";
    write_bytes(folder / "config.json", list);
    current_gamekey().set("a");
    fill_up();

    test::ConsoleCapture capture;
    auto added = instances::status_command(std::string(5000, 'k'));
    auto moved = instances::next_command();

    setenv("HOME", home_before.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().text, disk_full);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().text, disk_full);
    EXPECT_EQ(read_bytes(folder / "config.json"), list);
    EXPECT_EQ(current_gamekey().get(), "a");
    // The failed writes took their temporary files with them.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
}

}  // namespace
}  // namespace quorvel::test
