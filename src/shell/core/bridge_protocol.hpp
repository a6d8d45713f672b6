#pragma once
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace quorvel::shell {

/// One message from the page's side of the bridge (the bridge script), as JSON text:
/// {"kind":"invoke","name":…,"args":…} calls a command, {"kind":"window","name":…} makes a
/// window request. A transport without replies of its own adds the page's "id" for the answer.
struct BridgeMessage {
    enum class Kind { invoke, window };
    Kind kind;
    std::string name;
    nlohmann::json args;  ///< the argument object; {} when the page sent none or null
    nlohmann::json id;    ///< null when the message carried none
};

/// Reads one message; anything else (not JSON, not an object, no text `name`, another `kind`)
/// is refused with "invalid message".
Result<BridgeMessage> read_bridge_message(std::string_view text);

/// The "id" of a message text, so that even a message that cannot be read gets its answer; null
/// when the text has none.
nlohmann::json bridge_message_id(std::string_view text);

/// The one answer to a message, as JSON text: {"value":…} or {"error":"…"}, with the message's
/// "id" when it had one. Text that is not UTF-8 is replaced, never refused.
std::string bridge_answer(const Result<nlohmann::json>& outcome, const nlohmann::json& id = nullptr);

/// A page event as a message to the page: {"event":"<name>","payload":<payload_json>}.
/// `payload_json` is already JSON text.
std::string bridge_event(std::string_view event, std::string_view payload_json);

}  // namespace quorvel::shell
