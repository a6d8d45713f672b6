#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

// What the fake Discord peers (Unix socket, named pipe) record and send: Discord's frames.

namespace quorvel::test {

struct ReceivedFrame {
    std::uint32_t opcode;
    std::string payload;
    nlohmann::json body;  ///< discarded when the payload is not JSON
    int connection;       ///< 1 for the first accepted connection, and so on
};

/// `encode` a frame by hand, so a test can also build broken ones.
inline std::string raw_frame(std::uint32_t opcode, const std::string& payload) {
    std::string frame;
    auto length = static_cast<std::uint32_t>(payload.size());
    for (std::uint32_t value : {opcode, length})
        for (int shift = 0; shift < 32; shift += 8) frame.push_back(static_cast<char>(value >> shift & 0xFF));
    return frame + payload;
}

}  // namespace quorvel::test
