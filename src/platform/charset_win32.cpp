#include <windows.h>

#include <array>
#include <climits>
#include <utility>

#include "base/utf8.hpp"
#include "platform/charset.hpp"
#include "platform/windows_text.hpp"

namespace quorvel::platform {
namespace {

constexpr char32_t replacement = 0xFFFD;

// The system's code page for each converter name the Web's labels lead to.
constexpr std::array<std::pair<std::string_view, UINT>, 28> code_pages{{
    {"IBM866", 866},        {"ISO-8859-2", 28592},  {"ISO-8859-3", 28593},  {"ISO-8859-4", 28594},
    {"ISO-8859-5", 28595},  {"ISO-8859-6", 28596},  {"ISO-8859-7", 28597},  {"ISO-8859-8", 28598},
    {"ISO-8859-13", 28603}, {"ISO-8859-15", 28605}, {"KOI8-R", 20866},      {"KOI8-U", 21866},
    {"MACINTOSH", 10000},   {"MAC-UK", 10017},      {"windows-874", 874},   {"windows-1250", 1250},
    {"windows-1251", 1251}, {"windows-1252", 1252}, {"windows-1253", 1253}, {"windows-1254", 1254},
    {"windows-1255", 1255}, {"windows-1256", 1256}, {"windows-1257", 1257}, {"windows-1258", 1258},
    {"GB18030", 54936},     {"BIG5-HKSCS", 950},    {"WINDOWS-31J", 932},   {"CP949", 949},
}};
// EUC-JP and ISO-2022-JP are separate: the first has two code pages, the second takes no flags.
constexpr UINT euc_jp = 20932;
constexpr UINT iso_2022_jp = 50220;
constexpr UINT gb18030 = 54936;
constexpr UINT gbk = 936;

// The three ISO-8859 parts the system has no code page for: bytes 0xA0 to 0xFF (below, Latin-1).
constexpr std::array<char16_t, 96> iso_8859_10{
    0x00A0, 0x0104, 0x0112, 0x0122, 0x012A, 0x0128, 0x0136, 0x00A7, 0x013B, 0x0110, 0x0160, 0x0166, 0x017D, 0x00AD,
    0x016A, 0x014A, 0x00B0, 0x0105, 0x0113, 0x0123, 0x012B, 0x0129, 0x0137, 0x00B7, 0x013C, 0x0111, 0x0161, 0x0167,
    0x017E, 0x2015, 0x016B, 0x014B, 0x0100, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x012E, 0x010C, 0x00C9,
    0x0118, 0x00CB, 0x0116, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x0145, 0x014C, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x0168,
    0x00D8, 0x0172, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x0101, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5,
    0x00E6, 0x012F, 0x010D, 0x00E9, 0x0119, 0x00EB, 0x0117, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x0146, 0x014D, 0x00F3,
    0x00F4, 0x00F5, 0x00F6, 0x0169, 0x00F8, 0x0173, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x0138,
};
constexpr std::array<char16_t, 96> iso_8859_14{
    0x00A0, 0x1E02, 0x1E03, 0x00A3, 0x010A, 0x010B, 0x1E0A, 0x00A7, 0x1E80, 0x00A9, 0x1E82, 0x1E0B, 0x1EF2, 0x00AD,
    0x00AE, 0x0178, 0x1E1E, 0x1E1F, 0x0120, 0x0121, 0x1E40, 0x1E41, 0x00B6, 0x1E56, 0x1E81, 0x1E57, 0x1E83, 0x1E60,
    0x1EF3, 0x1E84, 0x1E85, 0x1E61, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9,
    0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x0174, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x1E6A,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x0176, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5,
    0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0175, 0x00F1, 0x00F2, 0x00F3,
    0x00F4, 0x00F5, 0x00F6, 0x1E6B, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x0177, 0x00FF,
};
constexpr std::array<char16_t, 96> iso_8859_16{
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB, 0x0179, 0x00AD,
    0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7, 0x017E, 0x010D, 0x0219, 0x00BB,
    0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9,
    0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A,
    0x0170, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107,
    0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF,
};

const std::array<char16_t, 96>* table_of(std::string_view encoding) {
    if (encoding == "ISO-8859-10") return &iso_8859_10;
    if (encoding == "ISO-8859-14") return &iso_8859_14;
    if (encoding == "ISO-8859-16") return &iso_8859_16;
    return nullptr;
}

std::optional<UINT> code_page_of(std::string_view encoding) {
    for (const auto& [name, page] : code_pages)
        if (name == encoding) return page;
    if (encoding == "EUC-JP") return euc_jp;
    if (encoding == "ISO-2022-JP") return iso_2022_jp;
    return std::nullopt;
}

std::string decode_by_table(std::string_view bytes, const std::array<char16_t, 96>& high) {
    std::string out;
    for (unsigned char c : bytes) utf8::append(out, c < 0xA0 ? char32_t{c} : char32_t{high[c - 0xA0]});
    return out;
}

// `bytes` as UTF-16 when the code page decodes all of them; nothing otherwise.
std::optional<std::wstring> decode_strictly(UINT page, std::string_view bytes, DWORD flags) {
    const int size = static_cast<int>(bytes.size());
    const int length = ::MultiByteToWideChar(page, flags, bytes.data(), size, nullptr, 0);
    if (length <= 0) return std::nullopt;
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(page, flags, bytes.data(), size, text.data(), length);
    return text;
}

}  // namespace

std::optional<std::string> convert_to_utf8(std::string_view bytes, const std::string& encoding) {
    if (const auto* table = table_of(encoding)) return decode_by_table(bytes, *table);
    auto page = code_page_of(encoding);
    // A system without GB18030 (wine) still has GBK, its two-byte part.
    if (page == gb18030 && !::IsValidCodePage(gb18030)) page = gbk;
    if (!page || !::IsValidCodePage(*page) || bytes.size() > INT_MAX) return std::nullopt;
    if (bytes.empty()) return std::string();
    // This code page refuses the strict flag: its text is taken as the system reads it.
    if (*page == iso_2022_jp) {
        auto text = decode_strictly(*page, bytes, 0);
        // A decoder that knows the code page reads every escape; one that hands ESC on (wine's)
        // does not know it, and the text is read as if the label were unknown.
        if (text && text->find(L'\x1b') != std::wstring::npos) return std::nullopt;
        return text ? utf8_text(*text) : std::string();
    }
    if (auto whole = decode_strictly(*page, bytes, MB_ERR_INVALID_CHARS)) return utf8_text(*whole);

    // Something does not decode: each character in turn (one to four bytes in these code pages),
    // and one U+FFFD for a byte that begins none, after which the next byte is read afresh.
    std::string out;
    while (!bytes.empty()) {
        std::optional<std::wstring> character;
        std::size_t taken = 1;
        for (; taken <= 4 && taken <= bytes.size() && !character; ++taken)
            character = decode_strictly(*page, bytes.substr(0, taken), MB_ERR_INVALID_CHARS);
        if (character) {
            out += utf8_text(*character);
            bytes.remove_prefix(taken - 1);
        } else {
            utf8::append(out, replacement);
            bytes.remove_prefix(1);
        }
    }
    return out;
}

}  // namespace quorvel::platform
