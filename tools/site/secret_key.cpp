/*
 * Reads and writes minisign's unencrypted Ed25519 secret-key file and makes new keys with
 * libsodium. The file is a comment line, then one base64 line of 158 bytes: algorithm,
 * key-derivation marker, checksum algorithm, 48 unused parameter bytes, key id, 64-byte key,
 * 32-byte checksum. Reading checks each field in that order, so the first wrong one is named. It
 * then verifies the checksum when one is filled in and rebuilds the public half from the seed,
 * rejecting a key whose halves disagree.
 */
#include "secret_key.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "base/base64.hpp"

namespace quorvel::site {
namespace {

constexpr std::size_t kdf_params_size = 32 + 8 + 8;  // salt, operations limit, memory limit
// 2 + 2 + 2 + 48 + 8 + 64 + 32 = 158 bytes, the exact decoded length the reader accepts.
constexpr std::size_t file_size = 2 + 2 + 2 + kdf_params_size + 8 + 64 + 32;

// The checksum minisign computes over the algorithm, the key id and the key.
std::array<unsigned char, 32> checksum(const SecretKey& key) {
    // An unkeyed 32-byte BLAKE2b hash (crypto_generichash) over "Ed", the 8-byte key id and the
    // 64-byte key, in that order.
    std::array<unsigned char, 32> out{};
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, out.size());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>("Ed"), 2);
    crypto_generichash_update(&state, key.key_id.data(), key.key_id.size());
    crypto_generichash_update(&state, key.key.data(), key.key.size());
    crypto_generichash_final(&state, out.data(), out.size());
    return out;
}

}  // namespace

update::PublicKey SecretKey::public_key() const {
    update::PublicKey public_key;
    public_key.key_id = key_id;
    // In libsodium's 64-byte secret key the public key is the second 32 bytes, so no key
    // derivation is needed here.
    std::memcpy(public_key.key.data(), key.data() + 32, 32);
    return public_key;
}

Result<SecretKey> generate_key() {
    if (sodium_init() < 0) return fail("the signature library could not start");
    SecretKey key;
    std::array<unsigned char, 32> public_half{};
    // The secret key libsodium writes already ends with the public key, so the separate public
    // output is not kept.
    crypto_sign_keypair(public_half.data(), key.key.data());
    // The 8-byte key id is random, not derived from the key.
    randombytes_buf(key.key_id.data(), key.key_id.size());
    return key;
}

std::string write_secret_key(const SecretKey& key) {
    std::string bytes = "Ed";
    // Two zero bytes mark "no key derivation", which read_secret_key requires.
    bytes.append(2, '\0');
    bytes += "B2";
    bytes.append(kdf_params_size, '\0');
    bytes.append(reinterpret_cast<const char*>(key.key_id.data()), key.key_id.size());
    bytes.append(reinterpret_cast<const char*>(key.key.data()), key.key.size());
    // A zero checksum, which read_secret_key accepts without comparing.
    bytes.append(32, '\0');
    return "untrusted comment: minisign secret key " + update::key_id_text(key.key_id) + "\n" + base64::encode(bytes) +
           "\n";
}

Result<SecretKey> read_secret_key(std::string_view text) {
    if (sodium_init() < 0) return fail("the signature library could not start");
    auto first_end = text.find('\n');
    if (!text.starts_with("untrusted comment: ") || first_end == std::string_view::npos)
        return fail("the secret key is not a minisign secret-key file");
    std::string_view line = text.substr(first_end + 1);
    line = line.substr(0, line.find('\n'));
    // A file saved with CRLF line ends still decodes.
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto bytes = base64::decode(line);
    if (!bytes || bytes->size() != file_size)
        return fail("the secret key's key line is not " + std::to_string(file_size) + " bytes of base64");
    std::string_view b = *bytes;
    if (b.substr(0, 2) != "Ed") return fail("the secret key is not an Ed25519 key");
    if (b.substr(2, 2) != std::string_view("\0\0", 2))
        return fail(
            "the secret key is protected by a password; make one without (quorvel-site keygen, or minisign -G -W)");
    if (b.substr(4, 2) != "B2") return fail("the secret key's checksum algorithm is not BLAKE2b");
    SecretKey key;
    // 6 + 48 = 54: the key id sits at 54, the key at 62 and the checksum at 54 + 72 = 126, ending
    // at 158.
    const std::size_t at = 6 + kdf_params_size;
    std::memcpy(key.key_id.data(), b.data() + at, 8);
    std::memcpy(key.key.data(), b.data() + at + 8, 64);
    std::array<unsigned char, 32> stored{};
    std::memcpy(stored.data(), b.data() + at + 72, 32);
    // minisign leaves the checksum of a key without a password zero; a filled one must match.
    if (std::any_of(stored.begin(), stored.end(), [](unsigned char c) { return c != 0; }) && stored != checksum(key))
        return fail("the secret key is damaged (its checksum does not match)");
    std::array<unsigned char, 32> derived{};
    std::array<unsigned char, 64> rebuilt{};
    // crypto_sign_seed_keypair reads only the first 32 bytes (the seed), so the public key it
    // derives shows whether the stored second half belongs to it.
    crypto_sign_seed_keypair(derived.data(), rebuilt.data(), key.key.data());
    if (std::memcmp(derived.data(), key.key.data() + 32, 32) != 0)
        return fail("the secret key is damaged (its two halves differ)");
    return key;
}

}  // namespace quorvel::site
