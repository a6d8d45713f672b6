/*
 * Parses and writes minisign public-key and signature files, and verifies Ed25519 signatures over
 * a file or a private download with libsodium. Reading splits the text into lines, checks the
 * comment prefixes, and base64-decodes the binary lines. Their exact lengths and algorithm tags
 * are checked before the fields are copied into fixed arrays. Verification compares key ids first,
 * then builds the signed message: the whole file, or its BLAKE2b-512 hash when prehashed. It
 * checks the signature over that message, then the global signature over the signature bytes plus
 * the trusted comment. libsodium is started once, and both verify paths check it before hashing or
 * verifying.
 */
#include "update/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ranges>
#include <span>
#include <vector>

#include "base/base64.hpp"

namespace quorvel::update {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// The file's lines without their line ends ("\n", "\r\n", or carriage returns piled up before
// the "\n"); a last line without one counts too. Every "\r" at a line's end goes, so what is read
// is what writing it back and reading again gives.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        // A final line without "\n" ends the loop here, and a trailing "\n" adds no empty line:
        // "a\r\r\nb\n" gives "a" and "b".
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The callers have checked the length of the decoded text.
template <std::size_t N>
void copy_into(std::array<unsigned char, N>& out, std::string_view bytes) {
    // bytes must hold at least N characters; only the first N are copied.
    std::copy_n(bytes.begin(), N, out.begin());
}

bool sodium_ready() {
    // sodium_init runs once, through the static's one-time initialization; a failure is remembered
    // for every later call.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

Result<PublicKey> read_public_key(std::string_view file_text) {
    auto lines = split_lines(file_text);
    // Only the first two lines are used; anything after them is ignored.
    if (lines.size() < 2 || !lines[0].starts_with(untrusted_prefix))
        return fail("the public key is not a minisign public-key file");
    auto bytes = base64::decode(lines[1]);
    // The 42 decoded bytes are a 2-byte algorithm tag, an 8-byte key id at offset 2 and a 32-byte
    // key at offset 10.
    if (!bytes || bytes->size() != 42) return fail("the public key's key line is not 42 bytes of base64");
    if (bytes->substr(0, 2) != "Ed") return fail("the public key is not an Ed25519 key");
    PublicKey key;
    copy_into(key.key_id, std::string_view(*bytes).substr(2, 8));
    copy_into(key.key, std::string_view(*bytes).substr(10, 32));
    return key;
}

Result<Signature> read_signature(std::string_view file_text) {
    auto lines = split_lines(file_text);
    if (lines.size() < 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
        return fail("the signature is not a minisign signature file");
    auto bytes = base64::decode(lines[1]);
    // The 74 bytes are a 2-byte algorithm tag, an 8-byte key id at offset 2 and a 64-byte
    // signature at offset 10.
    if (!bytes || bytes->size() != 74) return fail("the signature line is not 74 bytes of base64");
    Signature signature;
    std::string_view algorithm = std::string_view(*bytes).substr(0, 2);
    // "ED" marks a signature over the file's BLAKE2b-512 hash, "Ed" one over the raw file; the
    // case of the second letter decides.
    if (algorithm == "ED")
        signature.prehashed = true;
    else if (algorithm == "Ed")
        signature.prehashed = false;
    else
        return fail("the signature's algorithm is not supported");
    copy_into(signature.key_id, std::string_view(*bytes).substr(2, 8));
    copy_into(signature.signature, std::string_view(*bytes).substr(10, 64));
    // The trusted comment is kept exactly as it follows its prefix, because the global signature
    // covers these bytes.
    signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    auto global = base64::decode(lines[3]);
    if (!global || global->size() != 64) return fail("the global signature is not 64 bytes of base64");
    copy_into(signature.global_signature, *global);
    return signature;
}

std::string write_public_key(const PublicKey& key, std::string_view untrusted_comment) {
    std::string bytes = "Ed";
    bytes.append(reinterpret_cast<const char*>(key.key_id.data()), key.key_id.size());
    bytes.append(reinterpret_cast<const char*>(key.key.data()), key.key.size());
    // The same 42-byte layout that read_public_key expects, so reading this text back gives the
    // same key id and key.
    return std::string(untrusted_prefix) + std::string(untrusted_comment) + "\n" + base64::encode(bytes) + "\n";
}

std::string write_signature(const Signature& signature, std::string_view untrusted_comment) {
    std::string bytes = signature.prehashed ? "ED" : "Ed";
    bytes.append(reinterpret_cast<const char*>(signature.key_id.data()), signature.key_id.size());
    bytes.append(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
    std::string global(reinterpret_cast<const char*>(signature.global_signature.data()),
                       signature.global_signature.size());
    // Four lines in the order read_signature expects; the tag follows prehashed, so a round trip
    // keeps every field.
    return std::string(untrusted_prefix) + std::string(untrusted_comment) + "\n" + base64::encode(bytes) + "\n" +
           std::string(trusted_prefix) + signature.trusted_comment + "\n" + base64::encode(global) + "\n";
}

std::string key_id_text(const KeyId& id) {
    std::string text;
    char digits[3];
    // Bytes go last first, so an id stored as 01 02 03 04 05 06 07 08 prints as
    // "0807060504030201".
    for (unsigned char byte : std::views::reverse(id)) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

Result<std::string> signed_message(const std::filesystem::path& file, bool prehashed) {
    if (!sodium_ready()) return fail("the signature library could not start");
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot read " + file.string());
    // The file is read in 64 KiB pieces. The "|| gcount() > 0" keeps the last short piece, whose
    // read fails but still delivers bytes.
    std::vector<char> buffer(1 << 16);
    if (!prehashed) {
        std::string whole;
        while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0)
            whole.append(buffer.data(), std::size_t(in.gcount()));
        // bad() tells a read error apart from the normal end of file, which also leaves the stream
        // failed.
        if (in.bad()) return fail("cannot read " + file.string());
        return whole;
    }
    crypto_generichash_state state;
    // No key and the 64-byte maximum output, which gives the BLAKE2b-512 hash that prehashed
    // signatures cover.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0)
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                  std::size_t(in.gcount()));
    if (in.bad()) return fail("cannot read " + file.string());
    std::string hash(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(hash.data()), hash.size());
    return hash;
}

namespace {

// Checked before any reading or hashing, so a package signed with another key fails at once and
// the message names both ids.
Result<> check_key_id(const PublicKey& key, const Signature& signature) {
    if (signature.key_id != key.key_id)
        return fail("wrong key id: the package was signed with key " + key_id_text(signature.key_id) +
                    ", the launcher trusts key " + key_id_text(key.key_id));
    return {};
}

// The signature over the signed bytes, then the global signature over it and the trusted comment.
Result<> check_signatures(const PublicKey& key, const Signature& signature, std::span<const unsigned char> message) {
    // A nonzero result means the signature does not match this key and message.
    if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(), key.key.data()) != 0)
        return fail("bad signature");
    // The global message is the 64 signature bytes followed directly by the trusted comment text,
    // with nothing between them.
    std::string global_message(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
    global_message += signature.trusted_comment;
    if (crypto_sign_verify_detached(signature.global_signature.data(),
                                    reinterpret_cast<const unsigned char*>(global_message.data()),
                                    global_message.size(), key.key.data()) != 0)
        return fail("bad trusted comment");
    return {};
}

std::span<const unsigned char> bytes_of(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

}  // namespace

Result<> verify_file(const PublicKey& key, const Signature& signature, const std::filesystem::path& file) {
    if (auto matching = check_key_id(key, signature); !matching) return matching;
    auto message = signed_message(file, signature.prehashed);
    if (!message) return std::unexpected(message.error());
    return check_signatures(key, signature, bytes_of(*message));
}

Result<> verify_download(const PublicKey& key, const Signature& signature, const platform::PrivateDownload& file) {
    if (auto matching = check_key_id(key, signature); !matching) return matching;
    if (!sodium_ready()) return fail("the signature library could not start");
    // A raw-file signature needs the whole file as one message; the mapping supplies that span
    // without a heap copy.
    if (!signature.prehashed) {
        auto mapped = file.map();
        if (!mapped) return fail("cannot read " + file.path().string() + ": " + mapped.error().text);
        return check_signatures(key, signature, mapped->bytes());
    }
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> buffer(1 << 16);
    // Reads from offset 0 until read_at returns zero bytes. The offset moves by the count actually
    // read, so short reads only cost extra rounds.
    for (std::uint64_t offset = 0;;) {
        auto read = file.read_at(offset, buffer);
        if (!read) return fail("cannot read " + file.path().string() + ": " + read.error().text);
        if (*read == 0) break;
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()), *read);
        offset += *read;
    }
    std::string hash(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(hash.data()), hash.size());
    return check_signatures(key, signature, bytes_of(hash));
}

}  // namespace quorvel::update
