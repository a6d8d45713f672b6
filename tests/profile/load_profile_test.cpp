/*
 * Tests load_profile, which fetches the current game key's profile document over HTTPS from the
 * content host, stores its fields in the current profile's slots, prints them, and sends a row of
 * events to the main window. The fixture stores an earlier profile and clears the window record
 * and the console capture before each case. Each case can then check printed lines, window events
 * and slots against what success or failure should leave. Further tests cover a load without a
 * window, a window that refuses an event, two overlapping loads, and the start-up prefetch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "profile/current_profile.hpp"
#include "profile/load_profile.hpp"
#include "profile/profile_prefetch.hpp"
#include "profile/store_profile.hpp"
#include "runtime/current_gamekey.hpp"
#include "support/console_capture.hpp"
#include "support/content_host.hpp"
#include "support/https_server.hpp"
#include "support/load_turns.hpp"
#include "support/recording_window.hpp"
#include "support/trusted_client.hpp"

namespace quorvel::test {
// Lets gtest print recorded events and profiles readably in failure messages.
void PrintTo(const RecordedEvent& e, std::ostream* os) { *os << e.name << " " << e.payload_json; }
}  // namespace quorvel::test

namespace quorvel::profile {

void PrintTo(const MyData& p, std::ostream* os) {
    *os << "{" << p.launcher.color << ", " << p.launcher.instance << ", " << p.launcher.presence << ", "
        << p.launcher.background << " | " << p.modpack.version << ", " << p.modpack.web << ", " << p.modpack.large_image
        << ", " << p.modpack.small_image << " | " << p.button.mode << ", " << p.button.text << "}";
}

namespace {

using test::ev;
using Events = std::vector<test::RecordedEvent>;
using Lines = std::vector<std::string>;

// Stored before every case; a failed load must leave the slots at exactly these values.
const MyData previous{{"#111", "old", "Old", "https://old/v.mp4"}, {"0", "https://old/", "ol", "os"}, {true, ""}};
const MyData playable{{"#ff8800", "Survival", "Survival Plus", "https://cdn/s.mp4"},
                      {"2.0", "https://cdn/pack/", "big", "small"},
                      {true, "unused"}};
// Button mode false, so its row shows the button text and disables the button.
const MyData closed{{"rgb(1, 2, 3)", "Closed", "Closed", "https://cdn/c.mp4"},
                    {"1", "https://cdn/closed/", "l", "s"},
                    {false, "Pr\xc3\xb3ximamente"}};

// Builds a profile document with the same field layout as MyData.
std::string profile_json(const MyData& p) {
    nlohmann::json doc = {
        {"launcher",
         {{"color", p.launcher.color},
          {"instance", p.launcher.instance},
          {"presence", p.launcher.presence},
          {"background", p.launcher.background}}},
        {"modpack",
         {{"version", p.modpack.version},
          {"web", p.modpack.web},
          {"large_image", p.modpack.large_image},
          {"small_image", p.modpack.small_image}}},
        {"button", {{"mode", p.button.mode}, {"text", p.button.text}}},
    };
    return doc.dump();
}

// Reads every slot back, so a whole profile can be compared at once.
MyData slots() {
    auto& s = current_profile();
    return {{s.color.get(), s.instance.get(), s.presence.get(), s.background.get()},
            {s.version.get(), s.web.get(), s.large_image.get(), s.small_image.get()},
            {s.mode.get(), s.text.get()}};
}

// The lines a successful load prints after storing, in slot order.
Lines stored_lines(const MyData& p) {
    return {"Launcher Color: " + p.launcher.color,
            "Launcher Instance: " + p.launcher.instance,
            "Launcher Presence: " + p.launcher.presence,
            "Launcher Background: " + p.launcher.background,
            "Modpack Version: " + p.modpack.version,
            "Modpack Web: " + p.modpack.web,
            "Modpack Large Image: " + p.modpack.large_image,
            "Modpack Small Image: " + p.modpack.small_image,
            std::string("Button Mode: ") + (p.button.mode ? "true" : "false"),
            "Button Text: " + p.button.text};
}

// With mode true the row shows "Jugar" and ignores the profile's button text, so playable's
// "unused" never reaches the window.
Events yep_row(const MyData& p) {
    if (p.button.mode)
        return {ev("color", p.launcher.color), ev("background", p.launcher.background), ev("change", "Jugar"),
                ev("enable", "aa")};
    return {ev("color", p.launcher.color), ev("background", p.launcher.background), ev("change", p.button.text),
            ev("disable", "aa")};
}

// The row for a failed fetch; its background is served from the content host, which is why the
// host is a parameter.
Events nope_row(const std::string& host) {
    return {ev("disable", "aa"), ev("color", "white"), ev("background", "https://" + host + "/backgrounds/bypass.mp4"),
            ev("change", "Sin Modpack")};
}

// Takes the left vector by value so it can append in place; it keeps the case tables short.
template <class T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The server is destroyed on return, so its port should no longer accept connections.
int closed_port() {
    test::HttpsServer gone;
    return gone.port();
}

class LoadProfile : public ::testing::Test {
protected:
    void SetUp() override {
        test::trust_test_ca();
        test::point_content_host(server.host());
        main_window().set(window);
        reset();
    }
    // Clears the process-wide window, so later tests do not send to this fixture's window.
    void TearDown() override { main_window().set(nullptr); }

    // Every case starts from a stored earlier profile, a clean page record and no lines.
    void reset() {
        // Each load below must either replace this stored profile or leave it as it is.
        store_profile(previous);
        window->clear();
        capture.clear();
    }

    test::HttpsServer server;
    std::shared_ptr<test::RecordingWindow> window = std::make_shared<test::RecordingWindow>();
    test::ConsoleCapture capture;
};

TEST_F(LoadProfile, ThemesThePageFromTheServersAnswer) {
    // Rewrites the accented character's UTF-8 bytes as a single byte, so the body only reads as
    // `closed` if the declared ISO-8859-1 charset is honoured.
    std::string latin1_body = profile_json(closed);
    auto accent = latin1_body.find("\xc3\xb3");
    latin1_body[accent] = '\xf3';
    latin1_body.erase(accent + 1, 1);
    std::string missing_mode = profile_json(playable);
    // The 12 characters removed are exactly `"mode":true,`, which leaves the button object without
    // mode.
    missing_mode.erase(missing_mode.find("\"mode\":true,"), 12);

    // Cases without an error_part must succeed; those with one must fail with that text in the
    // error, and an empty part only requires failure.
    struct Case {
        const char* title;
        std::string key;
        std::optional<test::Route> route;
        std::string host;  // empty: the test server
        Lines lines_after_address;
        Events events;
        MyData slots_after;
        std::optional<std::string> error_part;
        std::string requested;
    } cases[] = {
        {"mode true", "surv", test::Route{200, profile_json(playable)}, "",
         stored_lines(playable) + Lines{"-----> Aqui incia yep."}, yep_row(playable), playable},
        {"mode false", "default", test::Route{200, profile_json(closed)}, "",
         stored_lines(closed) + Lines{"-----> Aqui incia yep."}, yep_row(closed), closed},
        {"latin-1 body with its charset", "l1", test::Route{200, latin1_body, "application/json; charset=ISO-8859-1"},
         "", stored_lines(closed) + Lines{"-----> Aqui incia yep."}, yep_row(closed), closed},
        {"key kept inside one path segment",
         "a b/../c?d#",
         test::Route{200, profile_json(playable)},
         "",
         stored_lines(playable) + Lines{"-----> Aqui incia yep."},
         yep_row(playable),
         playable,
         {},
         "/launchs/a%20b%2F..%2Fc%3Fd%23.json"},
        {"404",
         "none",
         std::nullopt,
         "",
         {"-----> Aqui incia nope.", "Sin instancia"},
         nope_row(server.host()),
         previous},
        {"500",
         "err",
         test::Route{500, "{}"},
         "",
         {"-----> Aqui incia nope.", "Sin instancia"},
         nope_row(server.host()),
         previous},
        {"refused connection",
         "k",
         std::nullopt,
         "127.0.0.1:" + std::to_string(closed_port()),
         {"-----> Aqui incia nope.", "Sin instancia"},
         {},
         previous},
        {"unknown host",
         "k",
         std::nullopt,
         "nonexistent.invalid",
         {"-----> Aqui incia nope.", "Sin instancia"},
         nope_row("nonexistent.invalid"),
         previous},
        {"empty body", "empty", test::Route{200, ""}, "", {}, {}, previous, "line 1, column 1"},
        {"document without mode",
         "nomode",
         test::Route{200, missing_mode},
         "",
         {},
         {},
         previous,
         "missing member `mode` in `button`"},
        {"broken-off body",
         "short",
         test::Route{.status = 200, .body = "{", .announced_length = 50},
         "",
         {},
         {},
         previous,
         ""},
        // A redirect away from https is said as such, not shown as a key without a profile.
        {"redirect to http",
         "redir",
         test::Route{.status = 301, .headers = {"Location: http://" + server.host() + "/launchs/redir.json"}},
         "",
         {},
         {},
         previous,
         "redirect to http refused"},
    };
    // Case 6, the refused connection, needs its events built from its own host; calling
    // closed_port again would give a different port.
    cases[6].events = nope_row(cases[6].host);

    for (auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::string host = c.host.empty() ? server.host() : c.host;
        std::string path = c.requested.empty() ? "/launchs/" + c.key + ".json" : c.requested;
        // A case without a route is answered 404 by the test server, as in the "404" case.
        if (c.route) server.route(path, *c.route);
        test::point_content_host(host);
        current_gamekey().set(c.key);
        // Reset comes after the key is set, so the stored profile, the window record and the
        // capture are fresh right before the load.
        reset();

        auto result = load_profile();

        if (c.error_part) {
            ASSERT_FALSE(result);
            EXPECT_NE(result.error().text.find(*c.error_part), std::string::npos) << result.error().text;
        } else {
            EXPECT_TRUE(result) << result.error().text;
        }
        // These two lines are printed in every case, including those that fail before anything is
        // stored.
        const std::string address = std::string("https://").append(host).append(path);
        Lines expected_lines = Lines{"-----> Aqui incia JSON.", address} + c.lines_after_address;
        EXPECT_EQ(capture.out_lines(), expected_lines);
        EXPECT_EQ(window->events(), c.events);
        EXPECT_EQ(slots(), c.slots_after);
        // Only cases on the test server can check the requested path; for the encoded key it shows
        // the whole key stayed in one segment.
        if (c.host.empty()) {
            EXPECT_EQ(server.requests().back(), path);
        }
    }
}

TEST_F(LoadProfile, WithoutAWindowStoresAndPrintsButSendsNothing) {
    main_window().set(nullptr);
    server.route("/launchs/k.json", {200, profile_json(closed)});
    current_gamekey().set("k");
    ASSERT_TRUE(load_profile());
    EXPECT_EQ(slots(), closed);
    EXPECT_EQ(capture.out_lines().back(), "-----> Aqui incia yep.");
    EXPECT_TRUE(window->events().empty());
}

TEST_F(LoadProfile, ARefusedEventEndsTheRowAndTheLoad) {
    // The window then records only the first event; the refused one and the rest of the row are
    // not recorded.
    window->refuse_send(1);
    server.route("/launchs/k.json", {200, profile_json(playable)});
    current_gamekey().set("k");
    auto result = load_profile();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "failed to emit event: the window is gone");
    EXPECT_EQ(capture.err_lines(), Lines{"failed to emit event: the window is gone"});
    // The error is both returned and printed to stderr, and the slots keep whatever was stored
    // before the refusal.
    EXPECT_EQ(window->events(), Events{ev("color", playable.launcher.color)});
}

// The first load's answer is held back until the second load has its answer too; the second must
// still be the one the page and the slots end on, and neither row may be cut or mixed.
TEST_F(LoadProfile, OverlappingLoadsApplyInTheOrderTheyStarted) {
    std::atomic<bool> second_done{false};
    auto wait_for = [](auto condition) {
        while (!condition()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    server.route("/launchs/first.json",
                 {.body = profile_json(playable), .before_answer = [&] {
                      // Loads apply in start order, so the second waits for the first; waiting on
                      // second_done alone would deadlock, and counting queued loads lets the first
                      // answer once the second is queued.
                      wait_for([&] { return second_done || test::loads_waiting_their_turn() > 0; });
                  }});
    server.route("/launchs/second.json", {200, profile_json(closed)});

    current_gamekey().set("first");
    Result<> first_result, second_result;
    std::thread first([&] { first_result = load_profile(); });
    // The key is switched only after the first load's request reached the server, so that load has
    // already read "first".
    wait_for([&] {
        auto requested = server.requests();
        return std::find(requested.begin(), requested.end(), "/launchs/first.json") != requested.end();
    });
    current_gamekey().set("second");
    std::thread second([&] {
        second_result = load_profile();
        second_done = true;
    });
    first.join();
    second.join();

    EXPECT_TRUE(first_result && second_result);
    EXPECT_EQ(slots(), closed);
    // The first row comes whole before the second, with no events mixed between them.
    EXPECT_EQ(window->events(), yep_row(playable) + yep_row(closed));
}

// Start-up fetches the saved key's profile before the page asks for it. Only the first load, and
// only for that very key, may take the answer; any other load fetches for itself.
TEST_F(LoadProfile, TheFirstLoadOfThePrefetchedKeyTakesThePrefetchedAnswer) {
    const MyData other{
        {"#00ff00", "Other", "Other", "https://cdn/o.mp4"}, {"3", "https://cdn/o/", "ol", "os"}, {true, ""}};
    const std::string early_path = "/launchs/early.json";
    auto early_requests = [&] {
        auto requested = server.requests();
        return static_cast<std::size_t>(std::count(requested.begin(), requested.end(), early_path));
    };
    auto lines_of_load = [&](const std::string& key, const MyData& shown) {
        return Lines{"-----> Aqui incia JSON.", "https://" + server.host() + "/launchs/" + key + ".json"} +
               stored_lines(shown) + Lines{"-----> Aqui incia yep."};
    };
    // While false, the prefetch's answer is held back, for about ten seconds at most.
    std::atomic<bool> released{false};
    server.route(early_path, {.body = profile_json(playable), .before_answer = [&] {
                                  // A guard against hanging, not a measurement.
                                  for (int i = 0; i < 10000 && !released; ++i)
                                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                              }});
    server.route("/launchs/other.json", {200, profile_json(other)});

    // Each case lists its loads, the total number of early requests after each load, and the
    // profile each load shows.
    struct Case {
        const char* title;
        bool held;  // the prefetch's answer waits until the first load has applied
        std::vector<std::string> loads;
        std::vector<std::size_t> early_requests_after_each_load;
        std::vector<MyData> shown;
    } cases[] = {
        // One request for two loads would mean the second took an answer that may have changed.
        {"the prefetched key, twice", false, {"early", "early"}, {1, 2}, {playable, playable}},
        {"another key before the prefetch has its answer, then the prefetched key",
         true,
         {"other", "early"},
         {1, 2},
         {other, playable}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        reset();
        // In the held case the first load, for "other", runs while the prefetch still waits for
        // its answer.
        released = !c.held;
        const std::size_t earlier = early_requests();
        // The busy wait below lets the prefetch's request reach the server before any load, so the
        // counts include it.
        prefetch_profile("early");
        while (early_requests() == earlier) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The prefetch prints nothing; every line comes from the loads.
        EXPECT_TRUE(capture.out_lines().empty());

        Lines expected_lines;
        Events expected_events;
        for (std::size_t i = 0; i < c.loads.size(); ++i) {
            current_gamekey().set(c.loads[i]);
            EXPECT_TRUE(load_profile());
            released = true;
            // A count of 1 after the first load means it took the prefetched answer; in both cases
            // the second "early" load fetched for itself.
            EXPECT_EQ(early_requests() - earlier, c.early_requests_after_each_load[i]) << "after load " << i;
            expected_lines = expected_lines + lines_of_load(c.loads[i], c.shown[i]);
            expected_events = expected_events + yep_row(c.shown[i]);
        }
        EXPECT_EQ(capture.out_lines(), expected_lines);
        EXPECT_EQ(window->events(), expected_events);
        EXPECT_EQ(slots(), c.shown.back());
        // Either way no prefetched answer is left at the end, so the next case starts without one.
        EXPECT_FALSE(take_prefetched_profile("early"));
    }
}

}  // namespace
}  // namespace quorvel::profile
