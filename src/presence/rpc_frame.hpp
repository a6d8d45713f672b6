#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quorvel::presence {

/// Discord's IPC frame: a little-endian u32 opcode, a little-endian u32 length, then that many
/// bytes of UTF-8 JSON.
enum class Opcode : std::uint32_t { handshake = 0, frame = 1, close = 2, ping = 3, pong = 4 };

inline constexpr std::size_t frame_header_size = 8;
/// Longer frames from the peer are refused as a broken connection.
inline constexpr std::uint32_t max_frame_payload = 64 * 1024;

struct FrameHeader {
    Opcode opcode;
    std::uint32_t length;
};

std::string encode_frame(Opcode opcode, std::string_view payload);

/// Reads a header; unknown opcodes and lengths over `max_frame_payload` are failures.
Result<FrameHeader> decode_frame_header(const std::array<char, frame_header_size>& bytes);

}  // namespace quorvel::presence
