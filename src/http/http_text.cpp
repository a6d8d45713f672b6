// Status phrases and body decoding for the HTTP client.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <utility>

#include "base/utf8.hpp"
#include "http/encoding_label.hpp"
#include "http/http_text.hpp"
#include "platform/charset.hpp"

namespace quorvel::http {
namespace {

// Written for any UTF-16 unit or surrogate pair that cannot be decoded, and as the whole text of
// the replacement encoding.
constexpr char32_t replacement = 0xFFFD;

// windows-1252, which is also what the Web means by "iso-8859-1", "latin1" and "us-ascii".
constexpr std::array<char16_t, 32> cp1252_high = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes 0x80 to 0x9F are looked up in cp1252_high at c - 0x80, and every other byte becomes the
// code point of the same value, so 0x41 gives U+0041 and 0xE9 gives U+00E9.
std::string decode_cp1252(std::string_view in) {
    std::string out;
    for (unsigned char c : in) {
        if (c >= 0x80 && c < 0xA0)
            utf8::append(out, cp1252_high[c - 0x80]);
        else
            utf8::append(out, c);
    }
    return out;
}

// Reads the bytes two at a time in the given order and joins a high surrogate with a following low
// one. A high surrogate without a low one becomes U+FFFD, and the unit after it is then read on
// its own.
std::string decode_utf16(std::string_view in, bool big_endian) {
    std::string out;
    size_t i = 0;
    auto unit = [&](size_t at) -> char16_t {
        auto a = static_cast<unsigned char>(in[at]), b = static_cast<unsigned char>(in[at + 1]);
        // The same bytes 0x41 0x00 give unit 0x0041 when little-endian and 0x4100 when big-endian.
        return big_endian ? static_cast<char16_t>((a << 8) | b) : static_cast<char16_t>((b << 8) | a);
    };
    while (i + 1 < in.size()) {
        char16_t u = unit(i);
        i += 2;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < in.size()) {
                char16_t low = unit(i);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    i += 2;
                    // For high 0xD83D and low 0xDE00 this is 0x10000 + (0x3D << 10) + 0x200 =
                    // 0x1F600.
                    utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                    continue;
                }
            }
            utf8::append(out, replacement);
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            // A low surrogate with no high one before it.
            utf8::append(out, replacement);
        } else {
            utf8::append(out, u);
        }
    }
    // An odd last byte cannot form a unit and becomes one U+FFFD.
    if (i < in.size()) utf8::append(out, replacement);
    return out;
}

// x-user-defined: ASCII as it is, every other byte in the private-use block U+F780…U+F7FF.
std::string decode_user_defined(std::string_view in) {
    std::string out;
    // 0x41 stays U+0041, and 0x85 becomes U+F785.
    for (unsigned char c : in) utf8::append(out, c < 0x80 ? char32_t{c} : char32_t{0xF780u + (c - 0x80u)});
    return out;
}

// Wraps one code point as a UTF-8 string, for the single-character result of the replacement
// encoding.
std::string utf8_of(char32_t code_point) {
    std::string out;
    utf8::append(out, code_point);
    return out;
}

// The system converter that decodes an encoding as the Web does, where one is needed. Shift_JIS
// is Microsoft's variant (0x5C a backslash, not a yen sign), EUC-KR is read as its superset 949,
// GBK as gb18030 and x-mac-cyrillic is the Ukrainian Mac table, as browsers decode them.
std::string_view system_converter(std::string_view encoding) {
    // Keys are exact, case-sensitive names as encoding_for_label returns them, and the values are
    // the names handed to platform::convert_to_utf8.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> renamed{{
        {"ISO-8859-8-I", "ISO-8859-8"},
        {"macintosh", "MACINTOSH"},
        {"x-mac-cyrillic", "MAC-UK"},
        {"GBK", "GB18030"},
        {"gb18030", "GB18030"},
        {"Big5", "BIG5-HKSCS"},
        {"Shift_JIS", "WINDOWS-31J"},
        {"EUC-KR", "CP949"},
        {"EUC-JP", "EUC-JP"},
        {"ISO-2022-JP", "ISO-2022-JP"},
        {"IBM866", "IBM866"},
    }};
    for (auto& [name, system] : renamed)
        if (name == encoding) return system;
    // The ISO-8859, KOI8 and windows code pages go by their own names.
    if (encoding.starts_with("ISO-8859-") || encoding.starts_with("KOI8-") || encoding.starts_with("windows-"))
        return encoding;
    // Empty means there is no converter, and decode_text then reads the bytes as UTF-8.
    return {};
}

std::string lower(std::string_view s) {
    std::string out(s);
    // Casting to unsigned char keeps bytes above 0x7F from reaching std::tolower as negative
    // values.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// For text/html; Charset="UTF-8" the lowered text is searched, the eight characters of "charset="
// are skipped and the quotes are stripped, giving "utf-8". An unquoted value ends at ";", a space
// or a tab, and a type with no charset gives an empty string.
std::string charset_of(std::string_view content_type) {
    auto lowered = lower(content_type);
    auto at = lowered.find("charset=");
    if (at == std::string::npos) return {};
    auto value = std::string_view(lowered).substr(at + 8);
    if (!value.empty() && value.front() == '"') {
        value.remove_prefix(1);
        // Without a closing quote, find gives npos and the value runs to the end.
        value = value.substr(0, value.find('"'));
    } else {
        value = value.substr(0, value.find_first_of("; \t"));
    }
    return std::string(value);
}

}  // namespace

// Encodings with their own decoder here are tried first, then the replacement label, then a system
// converter. Anything left, and any conversion that fails, ends on the UTF-8 path.
std::string decode_text(std::string_view bytes, std::string_view content_type) {
    const auto encoding = encoding_for_label(charset_of(content_type));
    if (encoding == "windows-1252") return decode_cp1252(bytes);
    if (encoding == "UTF-16LE") return decode_utf16(bytes, false);
    if (encoding == "UTF-16BE") return decode_utf16(bytes, true);
    if (encoding == "x-user-defined") return decode_user_defined(bytes);
    // Labels of encodings that cannot be read safely: the whole text is one error.
    if (encoding == "replacement") return bytes.empty() ? std::string() : utf8_of(replacement);
    if (auto system_name = system_converter(encoding); !system_name.empty()) {
        // An empty result from the converter falls through to reading the bytes as UTF-8 rather
        // than failing the call.
        if (auto converted = platform::convert_to_utf8(bytes, std::string(system_name))) return *converted;
    }
    // UTF-8, and any label we do not know.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return utf8::replace_malformed(bytes);
}

// Unlisted codes, such as 299 or a negative value, get the default text rather than an empty
// string.
std::string reason_phrase(long status) {
    switch (status) {
        case 100: return "Continue";
        case 101: return "Switching Protocols";
        case 102: return "Processing";
        case 103: return "Early Hints";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 203: return "Non Authoritative Information";
        case 204: return "No Content";
        case 205: return "Reset Content";
        case 206: return "Partial Content";
        case 207: return "Multi-Status";
        case 208: return "Already Reported";
        case 226: return "IM Used";
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 305: return "Use Proxy";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 418: return "I'm a teapot";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Entity";
        case 423: return "Locked";
        case 424: return "Failed Dependency";
        case 426: return "Upgrade Required";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 451: return "Unavailable For Legal Reasons";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        case 506: return "Variant Also Negotiates";
        case 507: return "Insufficient Storage";
        case 508: return "Loop Detected";
        case 510: return "Not Extended";
        case 511: return "Network Authentication Required";
        default: return "<unknown status code>";
    }
}

}  // namespace quorvel::http
