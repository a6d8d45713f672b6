// The two address rules of the window: which links go to the desktop's default handler, and
// which addresses the web view may show.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/link_rule.hpp"
#include "shell/core/page_location.hpp"
#include "support/sandbox.hpp"

using namespace quorvel;
using namespace quorvel::app;

namespace {

bool has_prefix(std::string_view address, std::string_view prefix) { return address.starts_with(prefix); }

// The scheme and the authority as a URI reader sees them.
struct Origin {
    std::string_view scheme, authority;
};
Origin origin_of(std::string_view address) {
    auto colon = address.find(':');
    if (colon == std::string_view::npos) return {};
    Origin origin{address.substr(0, colon), {}};
    auto rest = address.substr(colon + 1);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        origin.authority = rest.substr(0, rest.find_first_of("/?#"));
    }
    return origin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view address(reinterpret_cast<const char*>(data), size);

    if (link_opens_externally(address)) {
        // The rule names web addresses, mail and telephone links, with something after the scheme.
        bool known = has_prefix(address, "https://") || has_prefix(address, "http://") ||
                     has_prefix(address, "mailto:") || has_prefix(address, "tel:");
        fuzz::check(known, "a link outside https, http, mailto and tel is handed to the desktop");
    }
    if (shell::is_page_address(address)) {
        auto origin = origin_of(address);
        fuzz::check(origin.scheme == shell::page_scheme && origin.authority == "app",
                    "the web view may show a page other than the built-in one");
    }
    return 0;
}
