#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "presence/activity.hpp"

namespace quorvel::presence {

/// `{"v":1,"client_id":"<id>"}`
std::string handshake_message(std::string_view client_id);

/// `{"state":…,"timestamps":{"start":…},"assets":{"large_image":…[,"small_image":…]}}`
nlohmann::ordered_json activity_json(const Activity& activity);

/// `{"cmd":"SET_ACTIVITY","args":{"pid":<pid>,"activity":{…}},"nonce":"<nonce>"}`
std::string set_activity_message(std::int64_t pid, const Activity& activity, std::string_view nonce);

/// A nonce no other command of this process has used.
std::string next_nonce();

/// The peer's payload as a JSON object; anything else is a broken connection.
Result<nlohmann::json> parse_message(std::string_view payload);

/// True for the `DISPATCH`/`READY` event that ends the handshake.
bool is_ready_event(const nlohmann::json& message);

/// The message's `nonce`, when it carries a text one.
std::optional<std::string> message_nonce(const nlohmann::json& message);

/// For an `ERROR` answer, Discord's message; nothing for an accepted command.
std::optional<std::string> error_answer(const nlohmann::json& message);

/// The text for a close frame's `code` and `message`.
std::string close_reason(const nlohmann::json& message);

}  // namespace quorvel::presence
