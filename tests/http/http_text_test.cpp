#include <gtest/gtest.h>

#include <string>

#include "http/http_text.hpp"
#include "platform/charset.hpp"

namespace quorvel::http {
namespace {

TEST(HttpText, DecodesDeclaredCharsetAndReplacesMalformedBytes) {
    struct Case {
        std::string bytes, content_type, expected;
    } cases[] = {
        {"caf\xc3\xa9", "", "caf\xc3\xa9"},
        {"caf\xe9", "text/plain; charset=ISO-8859-1", "caf\xc3\xa9"},
        {"caf\xe9", "text/plain; charset=\"latin1\"", "caf\xc3\xa9"},
        {"a\xff"
         "b",
         "application/json",
         "a\xef\xbf\xbd"
         "b"},
        {"\xe2\x82", "", "\xef\xbf\xbd"},
        {"\x80", "text/plain; charset=windows-1252", "\xe2\x82\xac"},
        // Labels the Web names besides those, matched case-blind and trimmed, through the system's
        // converters; what does not decode is U+FFFD and reading goes on with the next byte.
        {"\xa4", "text/plain; charset=ISO-8859-15", "\xe2\x82\xac"},
        {"\xcf\xf0\xe8", "text/plain; charset=\" CP1251\t\"", "\xd0\x9f\xd1\x80\xd0\xb8"},
        {"\xf0", "text/plain; charset=koi8-r", "\xd0\x9f"},
        {"\x82\xa0\x5c", "text/plain; charset=Shift_JIS", "\xe3\x81\x82\\"},
        {"\x82 a\x82", "text/plain; charset=sjis", "\xef\xbf\xbd a\xef\xbf\xbd"},
        {"\xc4\xe3", "text/plain; charset=gb2312", "\xe4\xbd\xa0"},
        {"\xb0\xa1", "text/plain; charset=euc-kr", "\xea\xb0\x80"},
        {"\x1b$B$\"\x1b(B", "text/plain; charset=iso-2022-jp", "\xe3\x81\x82"},
        {"\xa1\xd2", "text/plain; charset=iso-8859-6", "\xef\xbf\xbd\xd8\xb2"},
        {"a\x80", "text/plain; charset=x-user-defined", "a\xef\x9e\x80"},
        {"abc", "text/plain; charset=iso-2022-kr", "\xef\xbf\xbd"},
        // UTF-16BE "a" (the bytes 00 61): a literal would stop at the NUL.
        {std::string("\0a", 2), "text/plain; charset=utf-16be", "a"},
        {"caf\xe9", "text/plain; charset=x-unknown", "caf\xef\xbf\xbd"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.content_type);
#ifdef _WIN32
        // Windows reads ISO-2022-JP with a converter of its own, which wine lacks.
        if (c.content_type.ends_with("iso-2022-jp") && !platform::convert_to_utf8(c.bytes, "ISO-2022-JP")) continue;
#endif
        EXPECT_EQ(decode_text(c.bytes, c.content_type), c.expected);
    }
}

}  // namespace
}  // namespace quorvel::http
