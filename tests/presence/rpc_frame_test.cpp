/*
 * Tests the presence RPC frame codec and message builders. A frame is an 8-byte header, a
 * little-endian opcode then a little-endian payload length, followed by the payload; decoding the
 * header refuses lengths over 64 KiB and unknown opcodes. Also checks the exact JSON text of the
 * handshake and SET_ACTIVITY messages, and that peer payloads parse only as JSON objects.
 */
#include <gtest/gtest.h>

#include "presence/rpc_frame.hpp"
#include "presence/rpc_messages.hpp"

namespace quorvel::presence {
namespace {

// Copies the first frame_header_size bytes; the input must hold at least that many.
std::array<char, frame_header_size> header_of(std::string_view bytes) {
    std::array<char, frame_header_size> header{};
    std::copy_n(bytes.begin(), frame_header_size, header.begin());
    return header;
}

TEST(RpcFrame, HeaderIsLittleEndianOpcodeThenLength) {
    std::string payload(300, 'x');
    auto frame = encode_frame(Opcode::pong, payload);
    // 300 is 0x012C, so the length field reads 2c 01 00 00 after the pong opcode 4 as 04 00 00 00.
    EXPECT_EQ(frame.substr(0, 8), std::string("\x04\x00\x00\x00\x2c\x01\x00\x00", 8));
    EXPECT_EQ(frame.substr(8), payload);

    auto header = decode_frame_header(header_of(frame));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->opcode, Opcode::pong);
    EXPECT_EQ(header->length, 300u);
}

TEST(RpcFrame, RefusesOversizedFramesAndUnknownOpcodes) {
    // The length limit is inclusive: exactly 64 KiB passes, while one byte more and the all-ones
    // length are refused.
    struct Case {
        const char* what;
        std::string bytes;
        bool accepted;
    } cases[] = {
        {"exactly 64 KiB", std::string("\x01\x00\x00\x00\x00\x00\x01\x00", 8), true},
        {"one byte more", std::string("\x01\x00\x00\x00\x01\x00\x01\x00", 8), false},
        {"4 GiB", std::string("\x01\x00\x00\x00\xff\xff\xff\xff", 8), false},
        {"opcode 5", std::string("\x05\x00\x00\x00\x02\x00\x00\x00", 8), false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode_frame_header(header_of(c.bytes)).has_value(), c.accepted);
    }
}

TEST(RpcMessages, SetActivityCarriesOnlyTheGivenFields) {
    // With small_image empty, assets holds only large_image, which appears even though its value
    // is an empty string.
    Activity idle{.state = "Esperando En El Launcher...", .start = 1700000000, .large_image = "", .small_image = {}};
    EXPECT_EQ(set_activity_message(42, idle, "n1"),
              R"({"cmd":"SET_ACTIVITY","args":{"pid":42,"activity":{"state":"Esperando En El Launcher...",)"
              R"("timestamps":{"start":1700000000},"assets":{"large_image":""}}},"nonce":"n1"})");
    EXPECT_EQ(handshake_message("1234567890123456789"), R"({"v":1,"client_id":"1234567890123456789"})");
    EXPECT_NE(next_nonce(), next_nonce());
}

TEST(RpcMessages, PeerPayloadMustBeAJsonObject) {
    // In order: empty, not JSON, an array, cut-off JSON and a bare string; only a JSON object is
    // accepted.
    for (const char* bad : {"", "not json", "[1,2]", "{\"cmd\":", "\"READY\""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_message(bad));
    }
    auto ready = parse_message(R"({"cmd":"DISPATCH","evt":"READY","data":{}})");
    ASSERT_TRUE(ready);
    EXPECT_TRUE(is_ready_event(*ready));
}

}  // namespace
}  // namespace quorvel::presence
