#pragma once
#include <string_view>

namespace quorvel::update {

/// True for an RFC 3339 date-time: "2026-12-17T05:56:10Z", "…T05:56:10.25+01:00" (real calendar
/// days, leap years, a leap second 60; "T"/"Z" in either case).
bool is_rfc3339_date_time(std::string_view text);

}  // namespace quorvel::update
