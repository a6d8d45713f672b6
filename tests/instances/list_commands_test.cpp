/*
 * Tests the five list commands (getpass, status, next, past, delete) and the key the start-up
 * prefetch picks, all through the InstanceList fixture. The table test seeds config.json (or
 * leaves none), runs one command with its arguments, then checks the printed lines, the error
 * text, the file's bytes, the current gamekey and whether the launcher folder was made. A second
 * test chains commands, so each one reads the file the one before wrote. A third checks that
 * key_reading_would_load names exactly the profile a following getpass requests, and that looking
 * prints, selects and writes nothing.
 */
#include "instance_list_fixture.hpp"

#include "http/http_text.hpp"
#include "server_contract/profile_path.hpp"

namespace quorvel::test {
namespace {

using nlohmann::json;

// Start lines: getpass and delete print R, status prints S, next prints N, and past prints none,
// as the cases below show.
const std::string R = "-----> Aqui incia reading.";
const std::string S = "-----> Aquí inicia status.";
const std::string N = "-----> Aqui incia next.";
const std::string no_file = "No se encontró el archivo.";
const std::string no_value = "No se encontró el valor 'value' en el JSON.";
const std::string no_array = "No se encontró la array de gamekeys.";
// Printed both for an empty list and for an index at or past the end; in getpass, next and delete
// it comes with a load of the key "default", but in next and past it comes with a load of the
// current key.
const std::string past_end = "La array de gamekeys está vacía.";
const std::string negative = "El valor de 'value' en el JSON es <0. No se ejecutará nada.";
const std::string gamekeys_error = "Error al obtener el array 'gamekeys'";
const std::string value_error = "No se encontró el valor 'value' en el JSON o no es un número válido.";
std::string key_line(const std::string& key) { return "El valor de gamekey es: " + key; }
std::string value_line(const std::string& value) { return "El valor de 'value' en el JSON es: " + value; }

// Stands for "the file keeps its bytes".
const std::string unchanged = "<unchanged>";

// The exact bytes a rewrite leaves: two-space indentation, members in sorted order (gamekeys
// before value) and no final newline, so a case's `after` can be compared byte for byte.
const std::string a_v0 = "{\n  \"gamekeys\": [\n    \"a\"\n  ],\n  \"value\": 0\n}";
const std::string ab_v0 = "{\n  \"gamekeys\": [\n    \"a\",\n    \"b\"\n  ],\n  \"value\": 0\n}";
const std::string ab_v1 = "{\n  \"gamekeys\": [\n    \"a\",\n    \"b\"\n  ],\n  \"value\": 1\n}";

// 100,000 nested arrays: writing them back would overflow the stack, so reading refuses them.
const std::string deep =
    R"({"value":1,"gamekeys":["a","b"],"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
// Expected text when the depth check refuses the file; `deep` goes far past this limit.
const std::string too_deep = "config.json nests arrays or objects more than 512 levels deep";
// 600 brackets inside a JSON string: more than the 512-level limit if they counted as nesting, so
// the case using them shows that only real arrays and objects count.
const std::string brackets(600, '[');
// The profile URL percent-encodes each '[' as "%5B", so 600 brackets become 1800 characters of
// path.
std::string encoded_brackets() {
    std::string encoded;
    for (std::size_t i = 0; i < brackets.size(); ++i) encoded += "%5B";
    return encoded;
}

// One row of the table test; fields left out take the defaults below, so most rows only say what
// differs from "no error, nothing written, key kept".
struct Case {
    const char* title;
    std::optional<std::string> before;  // nothing: no file
    std::string command;
    json args = json::object();
    Lines lines;
    // The `unchanged` sentinel is turned into `before` when checked, so it also covers "still no
    // file" when `before` is empty; an empty optional here means the command must leave no file.
    std::optional<std::string> after = unchanged;  // nothing: still no file
    std::string key_after = "kept";
    // Both error fields empty means the command must succeed; `error` is matched whole,
    // `error_part` only as a substring.
    std::string error = "";       // the whole text
    std::string error_part = "";  // or a part of it
};

TEST_F(InstanceList, EveryCommandPrintsWritesAndSelectsExactly) {
    // Numbers in the rows are traced through the commands, e.g. next on value 2^64 - 1 wraps to 0
    // and selects "a", and past on 9223372036854775808 treats it as 0 and prints `negative`.
    const Case cases[] = {
        // getpass: reading
        {"first start", {}, "getpass", {}, Lines{R, no_file} + loads("kept"), {}},
        {"empty list",
         R"({"value":0,"gamekeys":[]})",
         "getpass",
         {},
         Lines{R, past_end} + loads("default"),
         unchanged,
         "default"},
        {"index past the end",
         R"({"value":3,"gamekeys":["a","b"]})",
         "getpass",
         {},
         Lines{R, past_end} + loads("default"),
         unchanged,
         "default"},
        {"largest index",
         R"({"value":18446744073709551615,"gamekeys":["a"]})",
         "getpass",
         {},
         Lines{R, past_end} + loads("default"),
         unchanged,
         "default"},
        {"selects the key at the index",
         R"({"gamekeys":["a","b"],"value":1})",
         "getpass",
         {},
         Lines{R, key_line("b"), value_line("1")} + loads("b"),
         unchanged,
         "b"},
        {"negative value", R"({"value":-1,"gamekeys":["a"]})", "getpass", {}, Lines{R, no_value} + loads("kept")},
        {"fraction", R"({"value":1.5,"gamekeys":["a"]})", "getpass", {}, Lines{R, no_value} + loads("kept")},
        {"exponent", R"({"value":1e2,"gamekeys":["a"]})", "getpass", {}, Lines{R, no_value} + loads("kept")},
        {"above 2^64 - 1",
         R"({"value":18446744073709551616,"gamekeys":["a"]})",
         "getpass",
         {},
         Lines{R, no_value} + loads("kept")},
        {"value as text", R"({"value":"0","gamekeys":["a"]})", "getpass", {}, Lines{R, no_value} + loads("kept")},
        {"neither member", R"({"x":1})", "getpass", {}, Lines{R, no_value} + loads("kept")},
        {"top level null", "null", "getpass", {}, Lines{R, no_value} + loads("kept")},
        {"top level array", "[0]", "getpass", {}, Lines{R, no_value} + loads("kept")},
        {"gamekeys as object",
         R"({"value":0,"gamekeys":{"0":"a"}})",
         "getpass",
         {},
         Lines{R, no_array} + loads("kept")},
        {"element not a text", R"({"value":0,"gamekeys":[5]})", "getpass", {}, Lines{R}},
        {"text after the value",
         "{}x",
         "getpass",
         {},
         Lines{R},
         unchanged,
         "kept",
         "",
         "parse error at line 1, column 3"},
        {"not UTF-8",
         "{\"value\":0,\"gamekeys\":[\"\xff\"]}",
         "getpass",
         {},
         Lines{R},
         unchanged,
         "kept",
         "config.json is not valid UTF-8 text"},
        {"nested too deeply", deep, "getpass", {}, Lines{R}, unchanged, "kept", too_deep},
        {"brackets inside a key are only text",
         R"({"value":0,"gamekeys":[")" + brackets + R"("]})",
         "getpass",
         {},
         Lines{R, key_line(brackets), value_line("0")} + loads(encoded_brackets()),
         unchanged,
         brackets},

        // status
        {"first key", {}, "status", {{"gamekey", "a"}}, Lines{S, key_line("a")} + loads("a"), a_v0, "a"},
        {"second key; index back to 0, other members kept in sorted place",
         R"({"zeta":{"q":[]},"value":3,"gamekeys":["a"]})",
         "status",
         {{"gamekey", "b"}},
         Lines{S, key_line("b")} + loads("b"),
         "{\n  \"gamekeys\": [\n    \"a\",\n    \"b\"\n  ],\n  \"value\": 0,\n  \"zeta\": {\n    \"q\": []\n  }\n}",
         "b"},
        {"repeated key",
         a_v0,
         "status",
         {{"gamekey", "a"}},
         Lines{S, key_line("a")} + loads("a"),
         "{\n  \"gamekeys\": [\n    \"a\",\n    \"a\"\n  ],\n  \"value\": 0\n}",
         "a"},
        {"empty key",
         {},
         "status",
         {{"gamekey", ""}},
         Lines{S, key_line("")} + loads(""),
         "{\n  \"gamekeys\": [\n    \"\"\n  ],\n  \"value\": 0\n}",
         ""},
        {"quote, backslash and accent",
         {},
         "status",
         {{"gamekey", "a\"\xc3\xa9\\"}},
         Lines{S, key_line("a\"\xc3\xa9\\")} + loads("a%22%C3%A9%5C"),
         "{\n  \"gamekeys\": [\n    \"a\\\"\xc3\xa9\\\\\"\n  ],\n  \"value\": 0\n}",
         "a\"\xc3\xa9\\"},
        {"gamekeys not an array",
         R"({"gamekeys":"x","value":0})",
         "status",
         {{"gamekey", "a"}},
         Lines{S, key_line("a")} + loads("a"),
         a_v0,
         "a"},
        {"top level null", "null", "status", {{"gamekey", "a"}}, Lines{S, key_line("a")} + loads("a"), a_v0, "a"},
        {"top level array",
         "[]",
         "status",
         {{"gamekey", "a"}},
         Lines{S},
         unchanged,
         "kept",
         "Error al obtener o crear el array 'gamekeys'"},
        {"unparsable file is not overwritten",
         R"({"gamekeys": [})",
         "status",
         {{"gamekey", "a"}},
         Lines{S},
         unchanged,
         "kept",
         "",
         "parse error"},
        {"nested too deeply", deep, "status", {{"gamekey", "a"}}, Lines{S}, unchanged, "kept", too_deep},
        {"missing argument",
         {},
         "status",
         json::object(),
         {},
         {},
         "kept",
         "invalid args `gamekey` for command `status`: command status missing required key gamekey"},
        {"argument not a text",
         {},
         "status",
         {{"gamekey", 5}},
         {},
         {},
         "kept",
         "",
         "invalid args `gamekey` for command `status`: "},

        // next
        {"no file", {}, "next", {}, Lines{N, past_end} + loads("kept"), "{\n  \"gamekeys\": [],\n  \"value\": 1\n}"},
        {"moves on", ab_v0, "next", {}, Lines{N, key_line("b"), value_line("1")} + loads("b"), ab_v1, "b"},
        {"past the last key",
         ab_v1,
         "next",
         {},
         Lines{N, past_end} + loads("kept"),
         "{\n  \"gamekeys\": [\n    \"a\",\n    \"b\"\n  ],\n  \"value\": 2\n}"},
        {"wraps after 2^64 - 1",
         R"({"value":18446744073709551615,"gamekeys":["a"]})",
         "next",
         {},
         Lines{N, key_line("a"), value_line("0")} + loads("a"),
         a_v0,
         "a"},
        {"unreadable value counts as 0",
         R"({"value":1.5,"gamekeys":["a","b"]})",
         "next",
         {},
         Lines{N, key_line("b"), value_line("1")} + loads("b"),
         ab_v1,
         "b"},
        {"top level null", "null", "next", {}, Lines{N}, "{\n  \"value\": 1\n}", "kept", gamekeys_error},
        {"top level text", "\"x\"", "next", {}, Lines{N}, unchanged, "kept", gamekeys_error},
        {"no gamekeys: the index is still stored",
         R"({"zeta":{},"value":0})",
         "next",
         {},
         Lines{N},
         "{\n  \"value\": 1,\n  \"zeta\": {}\n}",
         "kept",
         gamekeys_error},
        {"element not a text",
         R"({"value":0,"gamekeys":[1,2]})",
         "next",
         {},
         Lines{N},
         "{\n  \"gamekeys\": [\n    1,\n    2\n  ],\n  \"value\": 1\n}"},
        {"nested too deeply", deep, "next", {}, Lines{N}, unchanged, "kept", too_deep},

        // past
        {"at 0", a_v0, "past", {}, Lines{negative}},
        {"no file", {}, "past", {}, Lines{negative}, {}},
        {"no value", R"({"gamekeys":["a"]})", "past", {}, Lines{negative}},
        {"negative value", R"({"value":-5,"gamekeys":["a"]})", "past", {}, Lines{negative}},
        {"smallest signed value", R"({"value":-9223372036854775808,"gamekeys":["a"]})", "past", {}, Lines{negative}},
        {"above the signed range counts as 0",
         R"({"value":9223372036854775808,"gamekeys":["a"]})",
         "past",
         {},
         Lines{negative}},
        {"top level array", "[1]", "past", {}, Lines{negative}},
        {"moves back", ab_v1, "past", {}, Lines{key_line("a"), value_line("0")} + loads("a"), ab_v0, "a"},
        {"still past the end",
         R"({"value":5,"gamekeys":["a","b"]})",
         "past",
         {},
         Lines{past_end} + loads("kept"),
         "{\n  \"gamekeys\": [\n    \"a\",\n    \"b\"\n  ],\n  \"value\": 4\n}"},
        {"no gamekeys: the index is still stored",
         R"({"value":1})",
         "past",
         {},
         {},
         "{\n  \"value\": 0\n}",
         "kept",
         gamekeys_error},
        {"nested too deeply", deep, "past", {}, {}, unchanged, "kept", too_deep},

        // delete
        {"no file", {}, "delete", {}, {}, {}, "kept", "El archivo JSON no existe."},
        {"first of three",
         R"({"value":0,"gamekeys":["a","b","c"]})",
         "delete",
         {},
         Lines{R, key_line("b"), value_line("0")} + loads("b"),
         "{\n  \"gamekeys\": [\n    \"b\",\n    \"c\"\n  ],\n  \"value\": 0\n}",
         "b"},
        {"last of two",
         ab_v1,
         "delete",
         {},
         Lines{R, past_end} + loads("default"),
         "{\n  \"gamekeys\": [\n    \"a\"\n  ],\n  \"value\": 1\n}",
         "default"},
        {"only the element at the index of a repeated key",
         R"({"value":1,"gamekeys":["a","a","b"]})",
         "delete",
         {},
         Lines{R, key_line("b"), value_line("1")} + loads("b"),
         ab_v1,
         "b"},
        {"empty list",
         R"({"value":0,"gamekeys":[]})",
         "delete",
         {},
         {},
         unchanged,
         "kept",
         "El índice está fuera de rango."},
        {"negative value", R"({"value":-1,"gamekeys":["a"]})", "delete", {}, {}, unchanged, "kept", value_error},
        {"top level array", "[]", "delete", {}, {}, unchanged, "kept", value_error},
        {"no gamekeys", R"({"value":0})", "delete", {}, {}, unchanged, "kept", gamekeys_error},
        {"unparsable file is not overwritten", "{", "delete", {}, {}, unchanged, "kept", "", "parse error"},
        {"nested too deeply", deep, "delete", {}, {}, unchanged, "kept", too_deep},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + ": " + c.title);
        // Each row starts from no launcher folder, so no file or folder from an earlier row can
        // reach this one.
        clear_documents();
        if (c.before) write_file(*c.before);
        // With the key set to "kept" first, a `key_after` of "kept" proves the command selected
        // nothing.
        reset("kept");

        auto result = run(c.command, c.args);

        if (c.error.empty() && c.error_part.empty()) {
            ASSERT_TRUE(result) << result.error().text;
            // A successful command yields JSON null, not the list.
            EXPECT_EQ(*result, json(nullptr));
        } else {
            ASSERT_FALSE(result);
            if (!c.error.empty()) {
                EXPECT_EQ(result.error().text, c.error);
            }
            // With only `error` set, `error_part` is empty and find("") returns 0, so this check
            // passes and the exact comparison above carries the case.
            EXPECT_NE(result.error().text.find(c.error_part), std::string::npos) << result.error().text;
        }
        // Every expected line goes to standard output; nothing may reach standard error.
        EXPECT_EQ(capture.out_lines(), c.lines);
        EXPECT_TRUE(capture.err_lines().empty());
        // file_bytes gives nothing when no file exists, so rows with no `before` and `unchanged`
        // expect the file still to be absent.
        EXPECT_EQ(file_bytes(), c.after == unchanged ? c.before : c.after);
        EXPECT_EQ(current_gamekey().get(), c.key_after);
        // Every command makes the folder on its way to the file; a bad argument stops it before.
        bool argument_error = (c.error + c.error_part).starts_with("invalid args");
        EXPECT_EQ(std::filesystem::is_directory(folder()), !argument_error);
    }
}

// The file written by one command is what the next one reads, and a restart starts from it.
TEST_F(InstanceList, CommandsBuildOnEachOthersFile) {
    // Two status runs leave ["a","b"] with value 0, since each status sets the index back to 0;
    // the second key is selected.
    ASSERT_TRUE(run("status", {{"gamekey", "a"}}));
    ASSERT_TRUE(run("status", {{"gamekey", "b"}}));
    EXPECT_EQ(current_gamekey().get(), "b");
    EXPECT_EQ(file_bytes(), ab_v0);

    // An empty current key shows that the following getpass selects "a" from the file alone, not
    // from what status left selected.
    reset("");
    ASSERT_TRUE(run("getpass"));
    EXPECT_EQ(current_gamekey().get(), "a");

    // Value goes 0 to 1 (selects "b"), then 2 and 3, both past the end, where the current key
    // stays "b".
    ASSERT_TRUE(run("next"));
    ASSERT_TRUE(run("next"));
    ASSERT_TRUE(run("next"));
    EXPECT_EQ(current_gamekey().get(), "b");
    // Only the two past runs' lines are compared: 3 to 2 is still past the end (past_end, load of
    // "b"), and 2 to 1 selects "b" and prints its key and value lines.
    capture.clear();
    ASSERT_TRUE(run("past"));
    ASSERT_TRUE(run("past"));
    Lines expected = Lines{past_end} + loads("b") + Lines{key_line("b"), value_line("1")} + loads("b");
    EXPECT_EQ(capture.out_lines(), expected);
}

// Start-up prefetches the profile of the key the page's getpass will load: it must find the very
// key reading finds, and print and change nothing while it looks.
TEST_F(InstanceList, TheKeyReadingWouldLoadIsTheOneGetpassLoads) {
    // `key` empty means getpass loads no profile at all, as when a gamekeys element is not a text;
    // `error_part` set means the look-up itself must fail.
    const struct {
        const char* title;
        std::optional<std::string> file;  // nothing: no file
        std::optional<std::string> key;   // nothing: getpass loads no profile
        std::string error_part = "";
    } cases[] = {
        {"first start: the current key", {}, "kept"},
        {"the key at the index", R"({"gamekeys":["a","b"],"value":1})", "b"},
        {"index past the end", R"({"value":3,"gamekeys":["a","b"]})", "default"},
        {"no usable value", R"({"value":-1,"gamekeys":["a"]})", "kept"},
        {"gamekeys not an array", R"({"value":0,"gamekeys":{"0":"a"}})", "kept"},
        {"element not a text", R"({"value":0,"gamekeys":[5]})", std::nullopt},
        {"a key with a slash", R"({"value":0,"gamekeys":["x/y"]})", "x/y"},
        {"unreadable file", "{}x", std::nullopt, "parse error at line 1, column 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        clear_documents();
        if (c.file) write_file(*c.file);
        reset("kept");

        // Called straight after seeding, before any command, just as start-up would use it.
        auto key = instances::key_reading_would_load();
        if (!c.error_part.empty()) {
            ASSERT_FALSE(key);
            EXPECT_NE(key.error().text.find(c.error_part), std::string::npos) << key.error().text;
        } else {
            ASSERT_TRUE(key) << key.error().text;
            EXPECT_EQ(*key, c.key);
        }
        // Looking must print nothing, leave the current key alone and neither create nor rewrite
        // the file; file_bytes matches an empty `file` only if no file exists.
        EXPECT_TRUE(capture.out_lines().empty());
        EXPECT_EQ(current_gamekey().get(), "kept");
        EXPECT_EQ(file_bytes(), c.file);

        // Counting requests from before this getpass keeps earlier rows' requests out of the
        // comparison.
        const std::size_t requests_before = server.requests().size();
        (void)run("getpass");
        const auto requests = server.requests();
        if (c.key) {
            ASSERT_EQ(requests.size(), requests_before + 1);
            std::string profile = "/";
            // The expected request is built with profile_path itself, so a key such as "x/y" is
            // checked against the same encoding getpass uses rather than a hand-written one.
            profile += server_contract::profile_path(*c.key);
            EXPECT_EQ(requests.back(), profile);
        } else {
            // Where getpass loads no profile, the server must see no new request.
            EXPECT_EQ(requests.size(), requests_before);
        }
    }
}

}  // namespace
}  // namespace quorvel::test
