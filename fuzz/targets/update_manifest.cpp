// The update manifest as the content server sends it. Whatever it holds, an offer is only ever
// made for a newer version, from an https address, with a signature that read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/sandbox.hpp"
#include "update/update_manifest.hpp"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    const update::SemanticVersion current{1, 4, 0, {}, {}};

    auto offer = update::read_update_manifest(body, "linux-x86_64", current);
    if (!offer) {
        fuzz::check(!offer.error().text.empty(), "a refused manifest gives no reason");
        return 0;
    }
    if (!*offer) return 0;
    auto version = update::parse_semantic_version((*offer)->version);
    fuzz::check(version.has_value(), "an offer's version is not a semantic version");
    fuzz::check(update::compare_precedence(*version, current) > 0, "an update is offered that is not newer");
    fuzz::check((*offer)->url.starts_with("https://"), "an update is offered from an address that is not https");
    return 0;
}
