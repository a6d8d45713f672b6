/*
 * Checks how the shell reads messages coming from the page and writes the text sent back to it.
 * read_bridge_message turns a JSON text into a BridgeMessage of kind invoke or window with its
 * name, args and id, or fails with "invalid message". bridge_message_id recovers an id even from a
 * message that cannot be read, so bridge_answer can still address its reply. bridge_answer wraps a
 * value or a failure with that id, and bridge_event wraps a ready JSON payload under an event
 * name.
 */
#include <gtest/gtest.h>

#include "shell/core/bridge_protocol.hpp"

namespace quorvel::shell {
namespace {

using nlohmann::json;

// A message must be a JSON object whose "kind" is "invoke" or "window" and whose "name" is a
// string. Missing or null args become an empty object, and a missing id reads as null.
TEST(BridgeProtocol, ReadsInvokeAndWindowMessagesAndRefusesAnythingElse) {
    using Kind = BridgeMessage::Kind;
    struct Case {
        std::string text;
        std::optional<BridgeMessage> read;  // nothing: refused with "invalid message"
    } cases[] = {
        {R"({"kind":"invoke","name":"status","args":{"gamekey":"abc"}})",
         BridgeMessage{Kind::invoke, "status", json{{"gamekey", "abc"}}, nullptr}},
        // The argument object is {} when the page sent none or null; any other value goes on as sent.
        {R"({"kind":"invoke","name":"getpass"})", BridgeMessage{Kind::invoke, "getpass", json::object(), nullptr}},
        {R"({"kind":"invoke","name":"next","args":null,"id":7})",
         BridgeMessage{Kind::invoke, "next", json::object(), 7}},
        {R"({"kind":"invoke","name":"play","args":[1]})", BridgeMessage{Kind::invoke, "play", json{1}, nullptr}},
        // Names are passed on as they are: the command table and the window decide.
        {R"({"kind":"invoke","name":"Status "})", BridgeMessage{Kind::invoke, "Status ", json::object(), nullptr}},
        {R"({"kind":"window","name":"minimize","args":[],"id":"w1"})",
         BridgeMessage{Kind::window, "minimize", json::array(), "w1"}},
        {R"({"kind":"window","name":"maximize"})", BridgeMessage{Kind::window, "maximize", json::object(), nullptr}},
        {R"({"kind":"invoke","name":5})", std::nullopt},
        {R"({"kind":"invoke"})", std::nullopt},
        {R"({"kind":"other","name":"play"})", std::nullopt},
        {R"({"name":"play"})", std::nullopt},
        {R"(["invoke","play"])", std::nullopt},
        {R"("play")", std::nullopt},
        {R"({"kind":"invoke","name":"play")", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto read = read_bridge_message(c.text);
        // ASSERT stops here on a mismatch, so c.read is only dereferenced when both sides hold a
        // message.
        ASSERT_EQ(read.has_value(), c.read.has_value());
        if (!read) {
            EXPECT_EQ(read.error().text, "invalid message");
            continue;
        }
        EXPECT_EQ(read->kind, c.read->kind);
        EXPECT_EQ(read->name, c.read->name);
        EXPECT_EQ(read->args, c.read->args);
        EXPECT_EQ(read->id, c.read->id);
    }
}

// The id is taken from any top-level object, even one with an unknown kind. It comes back as a
// null json when the member is absent, the text is not JSON, or the top level is an array.
TEST(BridgeProtocol, AMessageThatCannotBeReadStillGivesItsIdForTheAnswer) {
    EXPECT_EQ(bridge_message_id(R"({"kind":"bogus","id":12})"), json(12));
    EXPECT_EQ(bridge_message_id(R"({"kind":"invoke","name":"play"})"), json());
    EXPECT_EQ(bridge_message_id("not json"), json());
    EXPECT_EQ(bridge_message_id(R"([{"id":3}])"), json());
}

// A null id adds no "id" member. In the expected texts the members appear in name order ("error"
// before "id", "id" before "value"), whatever the order of the arguments.
TEST(BridgeProtocol, AnswersCarryTheValueOrTheFailureTextAndTheMessagesId) {
    struct Case {
        Result<json> outcome;
        json id;
        std::string answer;
    } cases[] = {
        {json(nullptr), nullptr, R"({"value":null})"},
        {json("Comando 'verify' ejecutado con éxito"), 4, R"({"id":4,"value":"Comando 'verify' ejecutado con éxito"})"},
        {fail("command Status not found"), nullptr, R"({"error":"command Status not found"})"},
        {fail("window.maximize not allowed"), "w1", R"({"error":"window.maximize not allowed","id":"w1"})"},
        // A failure text from the network that is not UTF-8 still makes an answer.
        {fail("bad \xff byte"), 9, "{\"error\":\"bad \xEF\xBF\xBD byte\",\"id\":9}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(bridge_answer(c.outcome, c.id), c.answer);
    }
}

// The payload is already JSON text and goes in unquoted a second time, while the event name is
// escaped as a JSON string, as the quote in "we\"ird" shows.
TEST(BridgeProtocol, EventsNameTheEventAndCarryThePayloadAsGiven) {
    EXPECT_EQ(bridge_event("change", R"("Descargando Recursos... 12.50%")"),
              R"({"event":"change","payload":"Descargando Recursos... 12.50%"})");
    EXPECT_EQ(bridge_event("color", R"("#1fb978")"), R"({"event":"color","payload":"#1fb978"})");
    EXPECT_EQ(json::parse(bridge_event("we\"ird", "\"\"")), (json{{"event", "we\"ird"}, {"payload", ""}}));
}

}  // namespace
}  // namespace quorvel::shell
