/*
 * Checks a string against the RFC 3339 date-time syntax, with calendar limits on the fields. The
 * fixed 19-character date and time part is read field by field. Then comes an optional fraction of
 * any length, then a "Z" or a ±hh:mm offset that must end the text.
 */
#include "update/rfc3339.hpp"

namespace quorvel::update {
namespace {

// Reads exactly `count` digits at `at` into `value`.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    // Fails when the field would run past the end of the text; value may hold a partial number
    // after a failure.
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap years: 2024 is leap, 1900 is not, 2000 is.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

bool is_rfc3339_date_time(std::string_view t) {
    int year, month, day, hour, minute, second;
    // The year is read first, and t.size() < 19 is tested before any separator, so the checks at
    // indexes 4 to 16 stay inside the text.
    if (!digits(t, 0, 4, year) || t.size() < 19 || t[4] != '-' || !digits(t, 5, 2, month) || t[7] != '-' ||
        !digits(t, 8, 2, day) || (t[10] != 'T' && t[10] != 't') || !digits(t, 11, 2, hour) || t[13] != ':' ||
        !digits(t, 14, 2, minute) || t[16] != ':' || !digits(t, 17, 2, second))
        return false;
    // Second 60 is accepted on any date and time, not only where a leap second was inserted.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
        second > 60)
        return false;
    std::size_t at = 19;
    if (at < t.size() && t[at] == '.') {
        std::size_t first = ++at;
        while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
        // A dot needs at least one digit after it: "…:10.Z" fails.
        if (at == first) return false;
    }
    if (at < t.size() && (t[at] == 'Z' || t[at] == 'z')) return at + 1 == t.size();
    int offset_hour, offset_minute;
    // An offset takes exactly the last six characters, such as "+01:00", with hours up to 23 and
    // minutes up to 59.
    return at + 6 == t.size() && (t[at] == '+' || t[at] == '-') && digits(t, at + 1, 2, offset_hour) &&
           t[at + 3] == ':' && digits(t, at + 4, 2, offset_minute) && offset_hour <= 23 && offset_minute <= 59;
}

}  // namespace quorvel::update
