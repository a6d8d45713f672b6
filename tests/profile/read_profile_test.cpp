/*
 * Checks read_profile against the JSON profile it must accept and the ways it must refuse one. The
 * three section snippets below are joined by document() into one top-level object, so each case
 * only changes what it needs: member order, an array in place of an object, extra members or a
 * broken piece. Accepted cases must equal `expected`. Refused cases must carry an error text
 * containing a given fragment that locates the fault.
 */
#include <gtest/gtest.h>

#include "profile/read_profile.hpp"

namespace quorvel::profile {
namespace {

// Each snippet is a complete `"name": value` member, so document() can place them in any order.
const char* const launcher =
    R"("launcher": {"color": "red", "instance": "inst", "presence": "Pres", "background": "https://v/b.mp4"})";
const char* const modpack =
    R"("modpack": {"version": "1.2", "web": "https://w/", "large_image": "big", "small_image": "small"})";
const char* const button = R"("button": {"mode": false, "text": "Pronto"})";

// Joins the members with ", " in the order given, with no white space outside the braces.
std::string document(const std::string& a, const std::string& b, const std::string& c) {
    return "{" + a + ", " + b + ", " + c + "}";
}

const MyData expected{
    {"red", "inst", "Pres", "https://v/b.mp4"}, {"1.2", "https://w/", "big", "small"}, {false, "Pronto"}};

// Every case must read to the same `expected` value, whatever its layout.
TEST(ReadProfile, AcceptsEveryAllowedForm) {
    struct Case {
        const char* title;
        std::string text;
    } cases[] = {
        {"object form", document(launcher, modpack, button)},
        {"members in any order, white space around", "\n\t " + document(button, launcher, modpack) + " \r\n"},
        {"array form of the top level",
         R"([{"color": "red", "instance": "inst", "presence": "Pres", "background": "https://v/b.mp4"},
             ["1.2", "https://w/", "big", "small"], {"text": "Pronto", "mode": false}])"},
        {"array form of a section", document(launcher, R"("modpack": ["1.2", "https://w/", "big", "small"])", button)},
        {"unknown members at every level are skipped",
         R"({"x": [1, {"y": null}],
             "launcher": {"extra": {"deep": [true, 1e5]}, "color": "red", "instance": "inst", "presence": "Pres",
                          "background": "https://v/b.mp4"},
             "modpack": ["1.2", "https://w/", "big", "small"],
             "button": {"z": "", "mode": false, "text": "Pronto", "w": -1}})"},
        {"a repeated name inside a skipped value",
         document(launcher, modpack, button).insert(1, R"("skip": {"a": 1, "a": 2}, )")},
    };
    // SCOPED_TRACE tags any failure with the case title, and a failed read prints its own error
    // text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto profile = read_profile(c.text);
        EXPECT_TRUE(profile) << profile.error().text;
        // EXPECT does not stop the loop, so the dereference is guarded for a failed read.
        if (profile) {
            EXPECT_EQ(*profile, expected);
        }
    }
}

TEST(ReadProfile, KeepsTextsExactlyAsDecoded) {
    auto profile = read_profile(
        R"({"launcher": {"color": "", "instance": " a ", "presence": "\u00e9\n", "background": ""},
            "modpack": {"version": "", "web": "", "large_image": "", "small_image": ""},
            "button": {"mode": true, "text": ""}})");
    // ASSERT ends the test on failure, so the next line's dereference only runs on a successful
    // read.
    ASSERT_TRUE(profile) << profile.error().text;
    EXPECT_EQ(*profile, (MyData{{"", " a ", "\xc3\xa9\n", ""}, {"", "", "", ""}, {true, ""}}));
}

// Each error_part only has to appear somewhere in the error text, so a case can pin down a full
// message or just a position.
TEST(ReadProfile, RejectsEveryBreachWithATextThatSaysWhere) {
    // Replaces only the button section and keeps the two valid ones, so the fault is the only
    // thing wrong.
    auto with_button = [](const std::string& b) { return document(launcher, modpack, b); };
    struct Case {
        const char* title;
        std::string text;
        std::string error_part;
    } cases[] = {
        {"empty body", "", "line 1, column 1"},
        {"trailing garbage", document(launcher, modpack, button) + " x", "line 1, column"},
        {"two values", document(launcher, modpack, button) + " {}", "expected end of input"},
        {"bad syntax in a skipped value", with_button(R"("button": {"mode": true, "text": "", "z": [1,]})"),
         "line 1, column"},
        {"missing member", with_button(R"("button": {"text": "t"})"), "missing member `mode` in `button`"},
        {"missing section", std::string("{").append(launcher).append(", ").append(modpack).append("}"),
         "missing member `button` in the profile"},
        {"repeated member", with_button(R"("button": {"mode": true, "text": "a", "mode": true})"),
         "duplicate member `mode` in `button`"},
        {"repeated section", document(launcher, modpack, button).insert(1, std::string(modpack) + ", "),
         "duplicate member `modpack` in the profile"},
        {"repeated unknown member of a record", with_button(R"("button": {"q": 1, "mode": true, "text": "", "q": 2})"),
         "duplicate member `q` in `button`"},
        {"array form too short", with_button(R"("button": [true])"),
         "`button` in its array form holds 1 values, expected 2"},
        {"array form too long", "[{}, {}, {}, {}]", "the profile in its array form holds 4 values, expected 3"},
        {"mode as a text", with_button(R"("button": {"mode": "true", "text": ""})"),
         "`mode` in `button` must be true or false, found string"},
        {"mode as a number", with_button(R"("button": {"mode": 1, "text": ""})"), "found number"},
        {"text as null", with_button(R"("button": {"mode": true, "text": null})"),
         "`text` in `button` must be a string, found null"},
        {"text as a number",
         document(launcher, R"("modpack": {"version": 2, "web": "", "large_image": "", "small_image": ""})", button),
         "`version` in `modpack` must be a string, found number"},
        {"section as a text", with_button(R"("button": "x")"), "`button` must be an object or an array, found string"},
        {"top level as a number", "5", "the profile must be an object or an array, found number"},
    };
    // Every case must fail, and its text must contain the fragment. The failing text is printed to
    // show what was said instead.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto profile = read_profile(c.text);
        EXPECT_FALSE(profile);
        if (!profile) {
            EXPECT_NE(profile.error().text.find(c.error_part), std::string::npos) << profile.error().text;
        }
    }
}

}  // namespace
}  // namespace quorvel::profile
