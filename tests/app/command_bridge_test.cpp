/*
 * Tests the page's command bridge and the main window's event rows. The Dispatch fixture fills a
 * CommandTable with counting handlers and calls dispatch through a promise, so each test blocks
 * until its reply. The EventRows fixture puts a recording window into the main_window slot before
 * each test and empties the slot afterwards. The remaining tests check text_argument's error texts
 * and which addresses link_opens_externally lets open.
 */
#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/link_rule.hpp"
#include "runtime/command_table.hpp"
#include "runtime/main_window.hpp"
#include "support/console_capture.hpp"
#include "support/recording_window.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;

// A table with the six names the page may call, each counting its calls.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"getpass", "status", "next", "past", "delete", "play"})
            table.add(name, [this](const json&) -> Result<json> {
                ++calls;
                return json(nullptr);
            });
    }

    // Dispatches and waits for the one reply.
    Result<json> call(const std::string& name, json args = json::object()) {
        auto promise = std::make_shared<std::promise<Result<json>>>();
        auto reply = promise->get_future();
        // A second reply would make set_value throw on the replying thread and end the test.
        dispatch(table, name, std::move(args), [promise](Result<json> outcome) {
            // The callback captures only the promise, so it counts into the static replies rather
            // than reaching the fixture through this.
            ++replies;
            promise->set_value(std::move(outcome));
        });
        // Blocks until the reply arrives, whichever thread sends it.
        return reply.get();
    }

    CommandTable table;
    std::atomic<int> calls{0};
    static inline std::atomic<int> replies{0};
};

TEST_F(Dispatch, NamesThatAreNotExactlyInTheTableAreRejectedAndRunNothing) {
    // Each name differs from a table entry only by case, a blank or a trailing NUL byte, or is
    // empty. The length-8 constructor keeps the NUL inside the string.
    for (const std::string& name : {std::string("Status"), std::string("play "), std::string(""),
                                    std::string("getpass\0", 8), std::string("DELETE"), std::string(" next")}) {
        SCOPED_TRACE(name);
        test::ConsoleCapture capture;
        auto outcome = call(name);
        EXPECT_FALSE(outcome);
        if (!outcome) {
            EXPECT_EQ(outcome.error().text, "command " + name + " not found");
        }
        // A rejected name must reach the caller only as an error, with no console line.
        EXPECT_TRUE(capture.lines().empty());
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(Dispatch, KnownCommandRunsOnceOnAWorkerAndRepliesOnce) {
    auto dispatching_thread = std::this_thread::get_id();
    std::thread::id ran_on;
    json seen_args;
    int play_calls = 0;
    // The expectations below hold only if this handler, not the one from SetUp, answers "play".
    table.add("play", [&](const json& args) -> Result<json> {
        ++play_calls;
        ran_on = std::this_thread::get_id();
        seen_args = args;
        return json("Comando 'verify' ejecutado con éxito");
    });
    table.add("next", [](const json&) -> Result<json> { return fail("the failure's text"); });
    // replies is static and shared by every Dispatch test, so it is reset before counting this
    // test's two calls.
    replies = 0;

    auto played = call("play", json{{"x", 1}});
    ASSERT_TRUE(played);
    EXPECT_EQ(*played, json("Comando 'verify' ejecutado con éxito"));
    EXPECT_EQ(play_calls, 1);
    EXPECT_EQ(seen_args, (json{{"x", 1}}));
    // The handler must run on a thread other than the one that called dispatch.
    EXPECT_NE(ran_on, dispatching_thread);

    auto next = call("next");
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error().text, "the failure's text");
    EXPECT_EQ(replies, 2);
}

// The missing-key and wrong-type cases expect the argument error to carry nlohmann's own exception
// text after the command and key names.
TEST(TextArgument, ReadsTheKeyOrGivesTheArgumentErrorText) {
    struct Case {
        json args;
        Result<std::string> expected;
    } cases[] = {
        {json{{"gamekey", "abc"}, {"other", 1}}, "abc"},
        {json{{"gamekey", ""}}, ""},
        {json::object(),
         fail("invalid args `gamekey` for command `status`: command status missing required key gamekey")},
        {json{{"gamekey", 5}}, fail("invalid args `gamekey` for command `status`: "
                                    "[json.exception.type_error.302] type must be string, but is number")},
        {json{{"gamekey", nullptr}}, fail("invalid args `gamekey` for command `status`: "
                                          "[json.exception.type_error.302] type must be string, but is null")},
    };
    // Values are compared only when both sides agree on success or failure. A disagreement is
    // already reported by the expectation above.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        auto got = text_argument(c.args, "status", "gamekey");
        EXPECT_EQ(got.has_value(), c.expected.has_value());
        if (got && c.expected) {
            EXPECT_EQ(*got, *c.expected);
        } else if (!got && !c.expected) {
            EXPECT_EQ(got.error().text, c.expected.error().text);
        }
    }
}

class EventRows : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_shared<test::RecordingWindow>();
        main_window().set(window);
    }
    void TearDown() override { main_window().set(nullptr); }
    std::shared_ptr<test::RecordingWindow> window;
};

// Eight threads each send 40 rows of four events, 1280 events in all. The check walks them four at
// a time, so a row broken by another sender's event fails. The per-sender next_row counter also
// requires each sender's rows to arrive in the order they were sent.
TEST_F(EventRows, RowsFromConcurrentSendersArriveWholeAndInOrder) {
    const std::vector<std::string> row_events{"color", "background", "change", "enable"};
    constexpr int senders = 8, rows_each = 40;
    std::vector<std::thread> threads;
    threads.reserve(senders);
    for (int s = 0; s < senders; ++s)
        threads.emplace_back([&, s] {
            for (int r = 0; r < rows_each; ++r) {
                auto row = main_window().begin_row();
                for (const auto& event : row_events)
                    ASSERT_TRUE(row.send(event, std::to_string(s) + "/" + std::to_string(r)));
            }
        });
    for (auto& t : threads) t.join();

    auto events = window->events();
    ASSERT_EQ(events.size(), std::size_t{senders} * rows_each * row_events.size());
    std::vector<int> next_row(senders, 0);
    for (std::size_t i = 0; i < events.size(); i += row_events.size()) {
        // The payload is JSON text beginning with a quote. Skipping that quote leaves "3/7"-style
        // text, and stoi reads the sender number and stops at '/'.
        int sender = std::stoi(events[i].payload_json.substr(1));
        auto payload = std::to_string(sender) + "/" + std::to_string(next_row[sender]++);
        for (std::size_t k = 0; k < row_events.size(); ++k)
            EXPECT_EQ(events[i + k], test::ev(row_events[k], payload)) << "row at " << i;
    }
}

// With the slot empty, send still reports true and prints nothing. Setting the window afterwards
// must not deliver anything sent before.
TEST_F(EventRows, NothingIsSentWhileTheSlotIsEmpty) {
    main_window().set(nullptr);
    {
        test::ConsoleCapture capture;
        auto row = main_window().begin_row();
        EXPECT_FALSE(row.has_window());
        EXPECT_TRUE(row.send("change", "Jugar"));
        EXPECT_TRUE(capture.lines().empty());
    }
    main_window().set(window);
    EXPECT_TRUE(window->events().empty());
}

// After the first failing send, only that row stops, and its later sends fail without a second
// line. A new row sends again, so only "color" and "enable" reach the window.
TEST_F(EventRows, RefusedSendPrintsTheFaultAndStopsTheRowOnly) {
    window->refuse_send(1);
    test::ConsoleCapture capture;
    {
        auto row = main_window().begin_row();
        EXPECT_TRUE(row.send("color", "red"));
        EXPECT_FALSE(row.send("background", "https://x/v.mp4"));
        EXPECT_FALSE(row.send("change", "Jugar"));
    }
    EXPECT_EQ(capture.lines(),
              (std::vector<test::ConsoleLine>{{console::Stream::err, "failed to emit event: the window is gone"}}));
    EXPECT_TRUE(main_window().begin_row().send("enable", "aa"));
    EXPECT_EQ(window->events(), (std::vector{test::ev("color", "red"), test::ev("enable", "aa")}));
}

// Only the lower-case http, https, mailto and tel forms open. An upper-case scheme, a leading
// blank, and script, file, ftp or the app's own quorvel addresses do not.
TEST(LinkRule, OnlyMailTelephoneAndWebAddressesOpenExternally) {
    struct Case {
        const char* address;
        bool opens;
    } cases[] = {
        {"https://content.quorvel.example/QuorvelLauncher", true},
        {"http://a.b", true},
        {"mailto:someone@example.org", true},
        {"tel:5550100", true},
        {"https://a", false},  // a word character and then at least one more
        {"https://", false},
        {"https:///x", false},
        {"HTTPS://example.org", false},
        {" https://example.org", false},
        {"ftp://example.org", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"quorvel://app/index.html", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(link_opens_externally(c.address), c.opens);
    }
}

}  // namespace
}  // namespace quorvel::app
