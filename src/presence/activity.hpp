#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace quorvel::presence {

/// The part of Discord's activity object the launcher sends; nothing else is ever set.
struct Activity {
    std::string state;
    std::int64_t start = 0;  ///< `timestamps.start`, seconds since the Unix epoch
    std::string large_image;
    std::optional<std::string> small_image;  ///< no `small_image` key when absent
    bool operator==(const Activity&) const = default;
};

}  // namespace quorvel::presence
