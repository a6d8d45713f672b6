// Semantic versions from outside (the manifest's `version`) and their order: up to three lines,
// each read as a version; whatever reads must be ordered consistently.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "support/sandbox.hpp"
#include "update/semantic_version.hpp"

using namespace quorvel;
using update::compare_precedence;

// Reads at most three newline-separated versions, then checks that compare_precedence is
// reflexive, antisymmetric and transitive over every pair and every triple of the versions that
// parsed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<update::SemanticVersion> versions;
    for (int i = 0; i < 3 && !text.empty(); ++i) {
        auto end = text.find('\n');
        // With end at npos, substr takes the rest of the text. An empty or refused line still uses
        // up one of the three turns.
        auto parsed = update::parse_semantic_version(text.substr(0, end));
        if (parsed)
            versions.push_back(*parsed);
        else
            fuzz::check(!parsed.error().text.empty(), "a refused version gives no reason");
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    for (const auto& a : versions) {
        fuzz::check(compare_precedence(a, a) == 0, "a version is not equal to itself");
        for (const auto& b : versions) {
            auto ab = compare_precedence(a, b);
            // 0 <=> ab reverses ab, so if a comes before b, then b must come after a.
            fuzz::check((0 <=> ab) == compare_precedence(b, a), "the order is not antisymmetric");
            for (const auto& c : versions)
                if (ab < 0 && compare_precedence(b, c) < 0)
                    fuzz::check(compare_precedence(a, c) < 0, "the order is not transitive");
        }
    }
    return 0;
}
