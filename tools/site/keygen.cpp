#include "keygen.hpp"

#include <sodium.h>

#include <iostream>

#include "base/base64.hpp"
#include "platform/file_streams.hpp"
#include "secret_key.hpp"

namespace quorvel::site {
namespace {

namespace fs = std::filesystem;

// Writes a file that never existed, with its final permissions from its creation on.
Result<> write_new(const fs::path& path, const std::string& text, platform::Readers readers) {
    auto file = platform::OutputFile::create_new(path, readers);
    if (!file) return fail("cannot write " + path.string() + ": " + file.error().text);
    auto written = file->write(text);
    if (written) written = file->close();
    if (!written) {
        std::error_code ignored;
        fs::remove(path, ignored);
        return fail("cannot write " + path.string() + ": " + written.error().text);
    }
    return {};
}

// Puts `text` at `path` without ever opening what is there: a new file beside it, made the same
// way, is renamed over it, so a link at `path` is replaced and the file it led to is left as it was.
Result<> replace_with_new(const fs::path& path, const std::string& text, platform::Readers readers) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "." + a temporary string.
    std::string name(".");
    name += path.filename().string();
    name += '.';
    name += std::to_string(randombytes_random());
    name += ".new";
    const fs::path temporary = path.parent_path() / name;
    if (auto written = write_new(temporary, text, readers); !written) return written;
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) {
        fs::remove(temporary, error);
        return fail("cannot write " + path.string() + ": " + error.message());
    }
    return {};
}

}  // namespace

Result<> keygen(const fs::path& secret_file, const fs::path& public_file, bool force) {
    std::error_code error;
    // The name itself, not what it leads to: a link to nothing counts as taken too.
    if (!force && fs::exists(fs::symlink_status(secret_file, error)))
        return fail(secret_file.string() +
                    " exists already; give --force to replace it (updates signed with it "
                    "will no longer be accepted by launchers built with the new key)");
    auto key = generate_key();
    if (!key) return std::unexpected(key.error());
    const std::string public_text =
        update::write_public_key(key->public_key(), "minisign public key " + update::key_id_text(key->key_id));
    for (const fs::path& file : {secret_file, public_file})
        if (file.has_parent_path()) fs::create_directories(file.parent_path(), error);

    const std::string secret_text = write_secret_key(*key);
    auto secret_written = force ? replace_with_new(secret_file, secret_text, platform::Readers::owner)
                                : write_new(secret_file, secret_text, platform::Readers::owner);
    if (!secret_written) return secret_written;
    // The public key follows the secret one it belongs to, whatever was there before.
    if (auto w = replace_with_new(public_file, public_text, platform::Readers::everyone); !w) return w;
    std::cout << "secret key: " << secret_file.string() << " (keep it private)\n"
              << "public key: " << public_file.string() << "\n"
              << "launcher setting: -DQUORVEL_UPDATER_PUBKEY=" << base64::encode(public_text) << "\n";
    return {};
}

}  // namespace quorvel::site
