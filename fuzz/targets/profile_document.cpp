// The profile document as a server sends it: bytes in the charset its content type declares (or
// none), decoded and read strictly. A profile that reads must survive being written back.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "http/http_client.hpp"
#include "http/http_text.hpp"
#include "profile/read_profile.hpp"
#include "support/sandbox.hpp"

using namespace quorvel;
using namespace quorvel::profile;

namespace {

// The first byte picks the content type: none, UTF-8, labels of single- and multi-byte charsets,
// and an unknown one.
constexpr std::array<std::string_view, 15> content_types = {
    "",
    "application/json",
    "application/json; charset=utf-8",
    "application/json; charset=ISO-8859-1",
    "application/json;charset=\"windows-1252\"",
    "text/plain; charset=utf-16",
    "application/json; charset=UTF-16LE",
    "application/json; charset=utf-16be; q=1",
    "application/json; charset=us-ascii",
    "application/json; charset=klingon",
    "application/json; charset=Shift_JIS",
    "application/json; charset=gb18030",
    "application/json; charset= ISO-8859-15 ",
    "application/json; charset=koi8-r",
    "application/json; charset=euc-kr",
};

nlohmann::json as_document(const MyData& p) {
    return {{"launcher",
             {{"color", p.launcher.color},
              {"instance", p.launcher.instance},
              {"presence", p.launcher.presence},
              {"background", p.launcher.background}}},
            {"modpack",
             {{"version", p.modpack.version},
              {"web", p.modpack.web},
              {"large_image", p.modpack.large_image},
              {"small_image", p.modpack.small_image}}},
            {"button", {{"mode", p.button.mode}, {"text", p.button.text}}}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    auto content_type = content_types[data[0] % content_types.size()];
    std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

    auto text = http::decode_text(body, content_type);
    fuzz::check(utf8::is_valid(text), "decoded body is not UTF-8");

    auto profile = read_profile(text);
    if (!profile) {
        fuzz::check(!profile.error().text.empty(), "a refused profile names no reason");
        return 0;
    }
    auto again = read_profile(as_document(*profile).dump());
    fuzz::check(again.has_value(), "a profile that read fails to read once written back");
    fuzz::check(*again == *profile, "a profile changes when written back and read again");
    return 0;
}
