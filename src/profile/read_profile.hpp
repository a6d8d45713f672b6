#pragma once
#include <string_view>

#include "base/error.hpp"
#include "profile/my_data.hpp"

namespace quorvel::profile {

/// Reads a profile document strictly: exactly one JSON value; each record an object (or an array
/// of its values in declared order); every member required; no member twice in a record; other
/// members skipped but well-formed; texts are JSON strings and `mode` a literal boolean. The
/// error text names the member or, for a syntax error, the line and column.
Result<MyData> read_profile(std::string_view text);

}  // namespace quorvel::profile
