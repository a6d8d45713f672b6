#pragma once
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "platform/private_download.hpp"

// The minisign file formats: a public-key file and a signature file, both text. The launcher reads
// them to verify an update package; the makers' tool writes them when it signs one.

namespace quorvel::update {

using KeyId = std::array<unsigned char, 8>;

/// A public-key file: "untrusted comment: …", then base64 of "Ed" + key id + 32-byte Ed25519 key.
struct PublicKey {
    KeyId key_id{};
    std::array<unsigned char, 32> key{};
};

/// A signature file: "untrusted comment: …"; base64 of "ED" (BLAKE2b-512 prehash of the file) or
/// "Ed" (the raw file) + key id + 64-byte signature; "trusted comment: <text>"; base64 of the
/// 64-byte global signature over the signature bytes followed by <text>.
struct Signature {
    bool prehashed = true;
    KeyId key_id{};
    std::array<unsigned char, 64> signature{};
    std::string trusted_comment;
    std::array<unsigned char, 64> global_signature{};
};

/// Reads a public-key file's text. Fails with a sentence naming what is wrong.
Result<PublicKey> read_public_key(std::string_view file_text);
/// Reads a signature file's text. Fails with a sentence naming what is wrong.
Result<Signature> read_signature(std::string_view file_text);

/// The file texts as the minisign tool writes them (each line ends in "\n").
std::string write_public_key(const PublicKey& key, std::string_view untrusted_comment);
std::string write_signature(const Signature& signature, std::string_view untrusted_comment);

/// The key id as minisign prints it: 16 upper-case hex digits, last byte first.
std::string key_id_text(const KeyId& id);

/// The bytes a file's signature covers: for a prehashed signature the 64-byte BLAKE2b-512 hash of
/// the file, read in pieces with bounded memory; for a legacy one the whole file.
Result<std::string> signed_message(const std::filesystem::path& file, bool prehashed);

/// Verifies `file` as minisign does: the key ids match, the signature covers the file, and the
/// global signature covers the signature and the trusted comment. Fails with "wrong key id …",
/// "bad signature", "bad trusted comment" or the system's text for an unreadable file.
Result<> verify_file(const PublicKey& key, const Signature& signature, const std::filesystem::path& file);

/// The same for a download, read through its open file (never again by name): a prehashed
/// signature's hash in pieces, a legacy signature's whole file mapped, never copied to the heap.
Result<> verify_download(const PublicKey& key, const Signature& signature, const platform::PrivateDownload& file);

}  // namespace quorvel::update
