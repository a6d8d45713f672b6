/*
 * Tests how secret and public key files are created. Each test sets the process umask to 0 through
 * the `Umask` guard, so a file's mode is exactly what the code asked for.
 * `platform::OutputFile::create_new` must give a file its final mode when it creates it, and it
 * must refuse any name that is taken, including a link that points nowhere. `site::keygen` may
 * replace links at the key's names only when forced, and must never write through them.
 */
#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "keygen.hpp"
#include "platform/file_streams.hpp"
#include "secret_key.hpp"
#include "site_fixture.hpp"

namespace quorvel::test {
namespace {

/// Sets the process's umask for one scope: 0 lets a file's creation mode show in full.
class Umask {
public:
    // `::umask` returns the mask it replaces, so the constructor keeps it and the destructor puts
    // it back. The mask belongs to the whole process, not to one thread.
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }
    // Copying is deleted so that only one destructor restores the saved mask.
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t old_;
};

// `lstat` does not follow links, so for a link this reports the link's own mode. `& 07777` removes
// the file-type bits, so a regular file with `st_mode` 0100600 gives 0600. If `lstat` fails, the
// zeroed struct gives 0.
mode_t mode_of(const fs::path& path) {
    struct stat info{};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The secret key's file is never readable by others, not even between its creation and its first
// byte: the mode is checked on the open, still empty file, with nothing masked off.
TEST(KeyFiles, ANewFileHasItsFinalModeFromItsCreation) {
    TempFolder temp;
    // With a mask such as 077, the everyone case would read 0600 and could not be told apart from
    // the owner case.
    Umask nothing_masked(0);
    const std::vector<std::pair<platform::Readers, mode_t>> cases{{platform::Readers::owner, 0600},
                                                                  {platform::Readers::everyone, 0644}};
    for (const auto& [readers, mode] : cases) {
        SCOPED_TRACE(mode);
        const fs::path path = temp.path / ("key-" + std::to_string(mode));
        auto file = platform::OutputFile::create_new(path, readers);
        ASSERT_TRUE(file) << file.error().text;
        // The file is checked while it is still empty and open, so a mode set later by a chmod
        // after writing would fail here.
        EXPECT_EQ(mode_of(path), mode);
        ASSERT_TRUE(file->write(std::string("secret")));
        ASSERT_TRUE(file->close());
        // Writing and closing must leave the mode as it was created.
        EXPECT_EQ(mode_of(path), mode);
    }
}

// Three taken names are tried: a plain file, a link to a file, and a link to a missing file. All
// three must fail with the EEXIST text.
TEST(KeyFiles, ANewFileNeverTakesAnExistingNameNorWritesThroughALink) {
    TempFolder temp;
    write_bytes(temp.path / "existing", "old");
    write_bytes(temp.path / "target", "precious");
    fs::create_symlink(temp.path / "target", temp.path / "to-target");
    fs::create_symlink(temp.path / "nowhere", temp.path / "to-nothing");
    for (const char* name : {"existing", "to-target", "to-nothing"}) {
        SCOPED_TRACE(name);
        auto file = platform::OutputFile::create_new(temp.path / name, platform::Readers::owner);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error().text, "File exists");
    }
    EXPECT_EQ(read_bytes(temp.path / "existing"), "old");
    EXPECT_EQ(read_bytes(temp.path / "target"), "precious");
    // If the dangling link had been followed, the open would have created "nowhere".
    EXPECT_FALSE(fs::exists(temp.path / "nowhere"));
}

// A link at the key's names: `--force` replaces the link itself with a new file and leaves what it
// led to byte for byte; without it, even a link to nothing is a name taken.
TEST(KeyFiles, KeygenReplacesALinkAtTheKeysNameAndNeverWritesThroughIt) {
    // `refusal` is a substring the error must contain; `nullopt` means keygen must succeed.
    struct Case {
        std::string name;
        bool force;
        bool target_exists;
        std::optional<std::string> refusal;
    };
    const std::vector<Case> cases{
        {"forced over a link to a file", true, true, std::nullopt},
        {"forced over a link to nothing", true, false, std::nullopt},
        {"not forced, a link to a file", false, true, "exists already; give --force"},
        {"not forced, a link to nothing", false, false, "exists already; give --force"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder, so links and keys from one case never reach the next.
        TempFolder temp;
        Umask nothing_masked(0);
        const fs::path secret = temp.path / "keys" / "q.key", pub = temp.path / "keys" / "q.pub";
        const fs::path secret_target = temp.path / "elsewhere" / "id_ed25519";
        const fs::path public_target = temp.path / "elsewhere" / "authorized_keys";
        fs::create_directories(secret.parent_path());
        fs::create_directories(secret_target.parent_path());
        if (c.target_exists) {
            write_bytes(secret_target, "my ssh key\n");
            write_bytes(public_target, "ssh-ed25519 AAAA me\n");
        }
        // Both key names are links before keygen runs; when `target_exists` is false, both links
        // dangle.
        fs::create_symlink(secret_target, secret);
        fs::create_symlink(public_target, pub);

        auto made = site::keygen(secret, pub, c.force);
        if (c.refusal) {
            ASSERT_FALSE(made);
            EXPECT_NE(made.error().text.find(*c.refusal), std::string::npos) << made.error().text;
            // When keygen refuses, the secret key's name is still the link, not a file.
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(secret)));
        } else {
            ASSERT_TRUE(made) << made.error().text;
            // `symlink_status` does not follow links, so a regular file here means the link itself
            // was replaced.
            ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(secret)));
            ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(pub)));
            EXPECT_EQ(mode_of(secret), 0600);
            EXPECT_EQ(mode_of(pub), 0644);
            // The new secret key file must parse as a key.
            EXPECT_TRUE(site::read_secret_key(read_bytes(secret)));
        }
        // The link targets keep their bytes, or stay absent, whether keygen refused or replaced.
        if (c.target_exists) {
            EXPECT_EQ(read_bytes(secret_target), "my ssh key\n");
            EXPECT_EQ(read_bytes(public_target), "ssh-ed25519 AAAA me\n");
        } else {
            EXPECT_FALSE(fs::exists(secret_target));
            EXPECT_FALSE(fs::exists(public_target));
        }
        // Nothing is left under a temporary name.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(secret.parent_path()))
            names.push_back(entry.path().filename().string());
        // `directory_iterator` has no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"q.key", "q.pub"}));
    }
}

}  // namespace
}  // namespace quorvel::test
