// minisign public-key and signature files from outside (the build's key, the manifest's
// signature). What reads is written back the same, and checking a file with it never crashes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/sandbox.hpp"
#include "update/minisign.hpp"

using namespace quorvel;

namespace {

bool same(const update::Signature& a, const update::Signature& b) {
    return a.prehashed == b.prehashed && a.key_id == b.key_id && a.signature == b.signature &&
           a.trusted_comment == b.trusted_comment && a.global_signature == b.global_signature;
}

}  // namespace

// Input: the first byte says which reader; the rest is the file's text. Both readers also see a
// key followed by a signature, split at a form feed, to check one against the other.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: {
            auto key = update::read_public_key(text);
            if (!key) break;
            auto again = update::read_public_key(update::write_public_key(*key, "comment"));
            fuzz::check(again && again->key_id == key->key_id && again->key == key->key,
                        "a key changes when written back");
            break;
        }
        case 1: {
            auto signature = update::read_signature(text);
            if (!signature) break;
            auto again = update::read_signature(update::write_signature(*signature, "comment"));
            fuzz::check(again && same(*again, *signature), "a signature changes when written back");
            break;
        }
        case 2: {
            auto split = text.find('\f');
            if (split == std::string_view::npos) break;
            auto key = update::read_public_key(text.substr(0, split));
            auto signature = update::read_signature(text.substr(split + 1));
            if (!key || !signature) break;
            static const auto package = [] {
                auto path = fuzz::sandbox() / "package";
                fuzz::write_file(path, "package bytes");
                return path;
            }();
            (void)update::verify_file(*key, *signature, package);
            break;
        }
    }
    return 0;
}
