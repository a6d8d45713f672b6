// The shell's core driven through a fake backend: what a window toolkit would report to it, and
// what it asks of the toolkit in turn.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/core/page_events.hpp"
#include "shell/core/shell_core.hpp"

namespace quorvel::shell {
namespace {

using nlohmann::json;

// Records what the core asks; the loop is this test's thread, run by `run_loop_turns`.
class FakeBackend final : public Backend {
public:
    Result<> create_window(ShellCore&) override { return {}; }
    Result<> load_page(const char* address) override { return loaded.emplace_back(address), Result<>{}; }
    void evaluate_script(const std::string& script) override { scripts.push_back(script); }
    void post_message(const std::string& json_text) override { posted.push_back(json_text); }
    void wake() override { ++wakes; }
    Result<> run_loop() override { return {}; }
    bool ask_yes_no(const std::string& title, const std::string& message) override {
        asked.push_back(title + ": " + message);
        if (during_dialog) during_dialog();
        return true;
    }
    json answer_window_request(WindowRequest request) override {
        requests.push_back(request);
        return request == WindowRequest::is_visible ? json(true) : json(nullptr);
    }
    void open_externally(const std::string& address) override { opened.push_back(address); }
    Result<bool> open_update_package(const std::filesystem::path&, bool) override { return false; }

    std::vector<std::string> loaded, scripts, posted, opened, asked;
    std::vector<WindowRequest> requests;
    std::function<void()> during_dialog;
    int wakes = 0;
};

bool only_https(std::string_view address) { return address.starts_with("https://"); }

class ShellCoreTest : public testing::Test {
protected:
    ShellCoreTest() {
        table.add("ping", [](const json&) -> Result<json> { return json("pong"); });
    }

    // What the window's loop does when woken: runs the posted work, as often as it was woken.
    void run_loop_turns() {
        while (backend.wakes > 0) {
            --backend.wakes;
            core.run_posted_work();
        }
    }

    // A message from the page, through a transport that answers by itself or by "id".
    std::vector<std::string> send(std::string_view source, std::string_view text, bool replies_in_transport) {
        auto answers = std::make_shared<std::vector<std::string>>();
        PageReply reply;
        reply.answer = [answers](const std::string& answer) { answers->push_back(answer); };
        reply.refuse = [answers] { answers->emplace_back("refused"); };
        if (!replies_in_transport) reply.refuse = nullptr;
        reply.replies_in_transport = replies_in_transport;
        core.receive_message(source, text, std::move(reply));
        run_loop_turns();
        return *answers;
    }

    CommandTable table;
    Configuration configuration{table, only_https};
    FakeBackend backend;
    ShellCore core{backend, configuration};
};

TEST_F(ShellCoreTest, EachMessageGetsOneAnswerFromTheCoreWhateverTheTransport) {
    ASSERT_TRUE(core.run());  // attaches the posted work to the fake loop
    run_loop_turns();
    const std::string page = "quorvel://app/index.html";
    struct Case {
        std::string source, text;
        std::vector<std::string> with_reply, by_id;  // the answers through each transport
    } cases[] = {
        {page,
         R"({"kind":"window","name":"isVisible","id":3})",
         {R"({"id":3,"value":true})"},
         {R"({"id":3,"value":true})"}},
        {page,
         R"({"kind":"window","name":"maximize","id":2})",
         {R"({"error":"window.maximize not allowed","id":2})"},
         {R"({"error":"window.maximize not allowed","id":2})"}},
        {page,
         R"({"kind":"invoke","name":"Ping"})",
         {R"({"error":"command Ping not found"})"},
         {R"({"error":"command Ping not found"})"}},
        // Unreadable: only a numbered one can be answered without a reply of the transport's own.
        {page, "not a message", {R"({"error":"invalid message"})"}, {}},
        {page,
         R"({"kind":"other","id":5})",
         {R"({"error":"invalid message","id":5})"},
         {R"({"error":"invalid message","id":5})"}},
        // Another page's messages are refused where the transport can, and never carried out.
        {"https://example.org/", R"({"kind":"window","name":"isVisible","id":4})", {"refused"}, {}},
        {"quorvel://app.example.org/", R"({"kind":"window","name":"hide","id":4})", {"refused"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " from " + c.source);
        backend.requests.clear();
        EXPECT_EQ(send(c.source, c.text, true), c.with_reply);
        EXPECT_EQ(send(c.source, c.text, false), c.by_id);
        if (c.source != page) {
            EXPECT_TRUE(backend.requests.empty());
        }
    }
}

TEST_F(ShellCoreTest, EventsAreOneMessageEachAndKeepTheirOrderWithReplies) {
    ASSERT_TRUE(core.run());
    PageEvents events(core, backend);
    ASSERT_TRUE(events.emit("change", R"("Jugar")"));
    // An unknown command answers at once, behind the event already posted.
    PageReply reply;
    reply.answer = [this](const std::string& answer) { backend.posted.push_back(answer); };
    core.receive_message("quorvel://app/index.html", R"({"kind":"invoke","name":"nope","id":7})", std::move(reply));
    ASSERT_TRUE(events.emit("enable", R"("aa")"));
    EXPECT_TRUE(backend.posted.empty());  // nothing reaches the page outside the loop
    run_loop_turns();
    EXPECT_EQ(backend.posted, (std::vector<std::string>{R"({"event":"change","payload":"Jugar"})",
                                                        R"({"error":"command nope not found","id":7})",
                                                        R"({"event":"enable","payload":"aa"})"}));
    EXPECT_TRUE(backend.scripts.empty());
}

TEST_F(ShellCoreTest, WorkPostedBeforeTheWindowExistsWaitsForIt) {
    core.post([this] { backend.opened.emplace_back("early"); });
    EXPECT_EQ(backend.wakes, 0);
    ASSERT_TRUE(core.run());
    run_loop_turns();
    EXPECT_EQ(backend.opened, std::vector<std::string>{"early"});
}

TEST_F(ShellCoreTest, RepliesAndEventsKeepArrivingWhileADialogIsOpen) {
    ASSERT_TRUE(core.run());
    run_loop_turns();
    PageEvents events(core, backend);
    // The dialog's own loop dispatches the window's messages, so a wake reaches it.
    backend.during_dialog = [&] {
        ASSERT_TRUE(events.emit("change", "1"));
        run_loop_turns();
        EXPECT_EQ(backend.posted, std::vector<std::string>{R"({"event":"change","payload":1})"})
            << "the event waited for the dialog to close";
    };
    core.post([this] { backend.ask_yes_no("Actualización", "¿Instalar?"); });
    run_loop_turns();
    EXPECT_EQ(backend.asked.size(), 1u);
}

TEST_F(ShellCoreTest, OnlyThePagesOwnAddressesAreShownAndLinksFollowTheLinkRule) {
    for (auto [address, allowed] : {std::pair{"quorvel://app/index.html", true},
                                    {"quorvel://app", true},
                                    {"quorvel://application/", false},
                                    {"https://example.org/", false},
                                    {"about:blank", false},
                                    {"", false}}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(ShellCore::allows_navigation(address), allowed);
    }
    ASSERT_TRUE(core.run());
    core.new_window_requested("ftp://files.example/");
    core.new_window_requested("https://example.org/news");
    EXPECT_TRUE(backend.opened.empty());  // opened from the loop, not inside the web view's call
    run_loop_turns();
    EXPECT_EQ(backend.opened, std::vector<std::string>{"https://example.org/news"});
}

TEST_F(ShellCoreTest, TheReadyWebViewOpensThePageAndBecomesTheMainWindow) {
    ASSERT_TRUE(core.web_view_ready());
    EXPECT_EQ(backend.loaded, std::vector<std::string>{"quorvel://app/index.html"});
    main_window().set(nullptr);  // the core goes with this test
}

using ShellCoreDeathTest = ShellCoreTest;

TEST_F(ShellCoreDeathTest, ThePagesCloseEndsTheProgramWithStatusZero) {
    EXPECT_EXIT(send("quorvel://app/index.html", R"({"kind":"window","name":"close","id":1})", false),
                testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quorvel::shell
