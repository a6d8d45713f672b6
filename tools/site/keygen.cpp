#include "keygen.hpp"

#include <fstream>
#include <iostream>

#include "base/base64.hpp"
#include "secret_key.hpp"

namespace quorvel::site {
namespace {

namespace fs = std::filesystem;

Result<> write_text(const fs::path& path, const std::string& text, fs::perms perms) {
    std::error_code error;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), error);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) return fail("cannot write " + path.string());
        // The secret key is readable by its owner only from the moment it has content.
        fs::permissions(path, perms, error);
        out << text;
        out.close();
        if (!out || error) return fail("cannot write " + path.string());
    }
    return {};
}

}  // namespace

Result<> keygen(const fs::path& secret_file, const fs::path& public_file, bool force) {
    std::error_code error;
    if (!force && fs::exists(secret_file, error))
        return fail(secret_file.string() +
                    " exists already; give --force to replace it (updates signed with it "
                    "will no longer be accepted by launchers built with the new key)");
    auto key = generate_key();
    if (!key) return std::unexpected(key.error());
    const std::string public_text =
        update::write_public_key(key->public_key(), "minisign public key " + update::key_id_text(key->key_id));
    if (auto w = write_text(secret_file, write_secret_key(*key), fs::perms::owner_read | fs::perms::owner_write); !w)
        return w;
    if (auto w =
            write_text(public_file, public_text,
                       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
        !w)
        return w;
    std::cout << "secret key: " << secret_file.string() << " (keep it private)\n"
              << "public key: " << public_file.string() << "\n"
              << "launcher setting: -DQUORVEL_UPDATER_PUBKEY=" << base64::encode(public_text) << "\n";
    return {};
}

}  // namespace quorvel::site
