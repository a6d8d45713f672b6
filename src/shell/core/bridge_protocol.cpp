/*
 * Turns the page's message texts into `BridgeMessage` values and builds the JSON texts sent back
 * to the page: one answer per message, and page events. Parsing never throws, so malformed text
 * becomes a failure or a null id.
 */
#include "shell/core/bridge_protocol.hpp"

namespace quorvel::shell {
namespace {

using nlohmann::json;

// Compact text with no indentation; invalid UTF-8 is replaced rather than thrown on.
std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

Result<BridgeMessage> read_bridge_message(std::string_view text) {
    json message = json::parse(text, nullptr, false);
    if (!message.is_object()) return fail("invalid message");
    // The `contains` check comes first, so an absent key reads as null instead of being inserted
    // into `message`.
    auto member = [&](const char* key) { return message.contains(key) ? message[key] : json(); };
    json kind = member("kind"), name = member("name");
    if (!name.is_string()) return fail("invalid message");

    BridgeMessage read{.kind = BridgeMessage::Kind::invoke,
                       .name = name.get<std::string>(),
                       .args = member("args"),
                       .id = member("id")};
    // A missing `kind` is null and matches neither string, so it is refused.
    if (kind == "window")
        read.kind = BridgeMessage::Kind::window;
    else if (kind != "invoke")
        return fail("invalid message");
    // For example, {"kind":"invoke","name":"x"} gets args {}.
    if (read.args.is_null()) read.args = json::object();
    return read;
}

nlohmann::json bridge_message_id(std::string_view text) {
    json message = json::parse(text, nullptr, false);
    return message.is_object() && message.contains("id") ? message["id"] : json();
}

std::string bridge_answer(const Result<json>& outcome, const json& id) {
    json answer = outcome ? json{{"value", *outcome}} : json{{"error", outcome.error().text}};
    if (!id.is_null()) answer["id"] = id;
    return dump(answer);
}

std::string bridge_event(std::string_view event, std::string_view payload_json) {
    return R"({"event":)" + dump(json(std::string(event))) + R"(,"payload":)" + std::string(payload_json) + "}";
}

}  // namespace quorvel::shell
