/*
 * Builds the JSON texts sent to Discord and reads fields from those it sends back. Outgoing
 * messages use ordered_json, so keys appear in the order they are set. Incoming ones are parsed
 * without exceptions and read with lookups that tolerate missing or mistyped members.
 */
#include "presence/rpc_messages.hpp"

#include <atomic>

namespace quorvel::presence {
namespace {

std::string text_member(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end()) return {};
    // Non-text values come out as their JSON text, so a numeric close code 4000 becomes "4000"; a
    // missing key gives an empty string.
    return found->is_string() ? found->get<std::string>() : found->dump();
}

}  // namespace

std::string handshake_message(std::string_view client_id) {
    nlohmann::ordered_json message;
    message["v"] = 1;
    message["client_id"] = client_id;
    return message.dump();
}

nlohmann::ordered_json activity_json(const Activity& activity) {
    nlohmann::ordered_json json;
    json["state"] = activity.state;
    json["timestamps"]["start"] = activity.start;
    json["assets"]["large_image"] = activity.large_image;
    // Without a small image the assets object has no small_image key at all, not an empty one.
    if (activity.small_image) json["assets"]["small_image"] = *activity.small_image;
    return json;
}

std::string set_activity_message(std::int64_t pid, const Activity& activity, std::string_view nonce) {
    nlohmann::ordered_json message;
    message["cmd"] = "SET_ACTIVITY";
    message["args"]["pid"] = pid;
    message["args"]["activity"] = activity_json(activity);
    message["nonce"] = nonce;
    return message.dump();
}

std::string next_nonce() {
    static std::atomic<std::uint64_t> counter{0};
    // Pre-increment starts numbering at 1, and the atomic keeps concurrent callers from getting
    // the same number.
    return "quorvel-" + std::to_string(++counter);
}

Result<nlohmann::json> parse_message(std::string_view payload) {
    auto message = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
    // Valid JSON that is not an object, such as an array, is refused too, so the lookups elsewhere
    // in this file always get an object.
    if (message.is_discarded() || !message.is_object()) return fail("Discord envió un mensaje que no es JSON válido");
    return message;
}

bool is_ready_event(const nlohmann::json& message) {
    // value with a null default makes a missing or non-string member compare unequal instead of
    // throwing.
    return message.value("cmd", nlohmann::json()) == "DISPATCH" && message.value("evt", nlohmann::json()) == "READY";
}

std::optional<std::string> message_nonce(const nlohmann::json& message) {
    auto found = message.find("nonce");
    if (found == message.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<std::string> error_answer(const nlohmann::json& message) {
    if (message.value("evt", nlohmann::json()) != "ERROR") return std::nullopt;
    auto data = message.find("data");
    // A missing or non-object data member still counts as a rejection, with an empty reason.
    std::string text = data != message.end() && data->is_object() ? text_member(*data, "message") : "";
    return "Discord rechazó la actividad: " + text;
}

std::string close_reason(const nlohmann::json& message) {
    return "Discord cerró la conexión (" + text_member(message, "code") + "): " + text_member(message, "message");
}

}  // namespace quorvel::presence
