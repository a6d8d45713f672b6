#pragma once
#include <array>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "update/minisign.hpp"

// minisign's secret-key file without a password (what `minisign -G -W` writes), so a key made
// here signs with `minisign -S` and a key made by minisign signs here.

namespace quorvel::site {

struct SecretKey {
    update::KeyId key_id{};
    std::array<unsigned char, 64> key{};  // Ed25519: seed followed by the public key

    update::PublicKey public_key() const;
};

/// A fresh key pair with a random key id.
Result<SecretKey> generate_key();

/// "untrusted comment: …", then base64 of "Ed", two zero bytes (no key derivation), "B2", 48 zero
/// bytes of unused derivation parameters, the key id, the 64-byte key and 32 checksum bytes
/// (zero, as minisign leaves them for a key without a password).
std::string write_secret_key(const SecretKey& key);

/// Reads that file. Fails for a password-protected key (with how to make one without), or a
/// damaged one, naming what is wrong.
Result<SecretKey> read_secret_key(std::string_view file_text);

}  // namespace quorvel::site
