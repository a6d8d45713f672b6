#pragma once
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace quorvel::update {

/// "MAJOR.MINOR.PATCH[-PRE.RELEASE][+BUILD]" as semantic versioning 2.0.0 writes it.
struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // empty for a release
    std::string build;                     // kept, but it never counts in a comparison
};

/// Fails with "<text> is not a semantic version" for anything else (a "v" prefix, leading zeros,
/// empty identifiers, a number too large).
Result<SemanticVersion> parse_semantic_version(std::string_view text);

/// Precedence: numbers first, then a pre-release below its release, identifiers compared one by
/// one (numeric ones as numbers and below alphanumeric ones); build metadata ignored.
std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace quorvel::update
