/*
 * Tables of inputs and expected outcomes for the server_contract helpers that decide which paths,
 * names and addresses the launcher accepts. They cover path containment, names Windows refuses,
 * instance-name checks, splitting of list lines and path names, https address checks, percent
 * encoding, the clean-up list, the launcher's reserved names and the addresses built from a
 * profile key or a `web` base. Each test runs its cases through one function, or a pair, with
 * SCOPED_TRACE naming the input.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server_contract/cleanup_list.hpp"
#include "server_contract/containment_rule.hpp"
#include "server_contract/https_address.hpp"
#include "server_contract/instance_layout.hpp"
#include "server_contract/instance_name.hpp"
#include "server_contract/percent_encoding.hpp"
#include "server_contract/profile_path.hpp"
#include "server_contract/relative_names.hpp"
#include "server_contract/version_files.hpp"
#include "server_contract/windows_names.hpp"

namespace quorvel::server_contract {
namespace {

// A colon counts only as a drive prefix after a single leading letter. So "c:x" and "C:" leave,
// while "ab:c" and "1:x" stay. Dots leave only as a whole ".." name, never as part of one ("..a",
// "a/.../b").
TEST(ServerContract, ContainmentRefusesWhatCouldLeaveTheFolder) {
    struct Case {
        std::string relative;
        bool leaves;
    } cases[] = {
        {"", false},
        {"Pack One", false},
        {"a/b\\c", false},
        {"..a", false},
        {"a..", false},
        {"a/.../b", false},
        {"ab:c", false},
        {"1:x", false},
        {"..", true},
        {"../x", true},
        {"a/../b", true},
        {"a\\..\\b", true},
        {"a/..", true},
        {"/etc", true},
        {"\\x", true},
        {"\\\\server\\share", true},
        {"C:", true},
        {"c:x", true},
        {"C:\\Windows", true},
        // The system would see these cut short at the NUL ("..", "a"): not the name checked.
        {std::string("..\0x", 4), true},
        {std::string("a\0b", 3), true},
    };
    // Each relative path is checked on its own, with no folder to resolve against.
    for (auto& c : cases) {
        SCOPED_TRACE(c.relative);
        EXPECT_EQ(leaves_folder(c.relative), c.leaves);
    }
}

// Device names count with or without an extension and as any folder along the path. Near misses
// such as "COM0", "COM10" or "a.con" stay allowed.
TEST(ServerContract, NamesWindowsCannotOpenOrRemove) {
    struct Case {
        std::string name;
        bool refused;
    } cases[] = {
        // Device names, in any case, alone, with an extension, or as a folder on the way.
        {"CON", true},
        {"con", true},
        {"Prn", true},
        {"aux", true},
        {"NUL", true},
        {"nul.txt", true},
        {"Nul.tar.gz", true},
        {"nul .txt", true},
        {"mods/con.jar", true},
        {"mods\\AUX\\x.cfg", true},
        {"COM1", true},
        {"com9.log", true},
        {"LPT1", true},
        {"lpt9.txt", true},
        {"COM\xC2\xB9", true},
        {"lpt\xC2\xB3.txt", true},
        {"CONIN$", true},
        {"conout$.txt", true},
        // Names Windows shortens: a final dot or blank.
        {"name.", true},
        {"name ", true},
        {"mods./a.jar", true},
        {"mods /a.jar", true},
        {"...", true},
        // Ordinary names, some close to the device names.
        {"COM0", false},
        {"COM10", false},
        {"LPT", false},
        {"console.txt", false},
        {"connect", false},
        {"nulls.dat", false},
        {"my con.txt", false},
        {"a.con", false},
        {".nul", false},
        {"mods/aux-mod.jar", false},
        {"minecraft/versioncl.txt", false},
        {"Canción ñ.jar", false},
        // The path's own parts, and folder entries.
        {"", false},
        {"./mods//a.jar", false},
        {"mods/", false},
        {"..\\x", false},
    };
    // Separators of either kind split the path, and empty, "." and ".." parts are not refused
    // here.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(windows_refuses_name(c.name), c.refused);
    }
}

// Two refusal texts are checked in full. Spellings of the install root quote the name after
// own_folder_needed. Names outside the launcher folder append the name unquoted. A name with a NUL
// gets its own fixed text without the name.
TEST(ServerContract, InstanceNamesMustNameAFolderOfTheirOwn) {
    const std::string own_folder_needed =
        "El nombre de la instancia no nombra una carpeta propia, sino la carpeta del launcher que comparten todas "
        "las instancias: ";
    const std::string outside =
        "El nombre de la instancia no es una carpeta válida dentro de la carpeta del launcher: ";
    struct Case {
        std::string instance;
        std::string refusal;  // empty: accepted
    } cases[] = {
        {"My Pack", ""},
        {"packs/one", ""},
        {"packs\\one", ""},
        {"a/.", ""},
        {"./a", ""},
        {".hidden", ""},
        // The install root itself, written in the ways the path rule and Windows read it.
        {"", own_folder_needed + "\"\""},
        {".", own_folder_needed + "\".\""},
        {"./", own_folder_needed + "\"./\""},
        {".\\", own_folder_needed + "\".\\\""},
        {"./.", own_folder_needed + "\"./.\""},
        {".//./", own_folder_needed + "\".//./\""},
        {"...", own_folder_needed + "\"...\""},
        {" . ", own_folder_needed + "\" . \""},
        // Refused as before.
        {"..", outside + ".."},
        {"a/..", outside + "a/.."},
        {"/abs", outside + "/abs"},
        {"C:game", outside + "C:game"},
        {std::string("a\0b", 3), "El nombre de la instancia contiene un carácter nulo y no es una carpeta válida."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.instance);
        auto checked = check_instance_name(c.instance);
        // An empty refusal means the case must be accepted. Otherwise the exact text is compared,
        // after ASSERT makes sure there is an error to read.
        if (c.refusal.empty()) {
            EXPECT_TRUE(checked) << checked.error().text;
        } else {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error().text, c.refusal);
        }
    }
}

// Only a line feed ends a line. A "\r" just before it is dropped, but any other "\r" stays in the
// line. A final line feed adds no empty line, so "a\n" and "a" both give {"a"}, and empty text
// gives no lines.
TEST(ServerContract, ListLinesSplitAtLineFeeds) {
    using Lines = std::vector<std::string_view>;
    struct Case {
        std::string text;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\n\n", {"a", ""}},
        {"\n", {""}},
        {"a\rb\n", {"a\rb"}},
        {"a\r", {"a\r"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(split_list_lines(c.text), c.lines);
    }
}

// Empty names between separators are kept, and empty input still gives one empty name. The folder
// part keeps its trailing separator and the file part is what follows the last one: "a/b\\c.txt"
// splits into "a/b\\" and "c.txt".
TEST(ServerContract, NamesAlongARelativePathSplitAtEitherSeparator) {
    using Names = std::vector<std::string_view>;
    struct Case {
        std::string relative;
        Names names;
        std::string folder, file;
    } cases[] = {
        {"", {""}, "", ""},
        {"a", {"a"}, "", "a"},
        {"a/b\\c.txt", {"a", "b", "c.txt"}, "a/b\\", "c.txt"},
        {"a//./b", {"a", "", ".", "b"}, "a//./", "b"},
        {"mods/", {"mods", ""}, "mods/", ""},
        {"\\\\server\\share", {"", "", "server", "share"}, "\\\\server\\", "share"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.relative);
        EXPECT_EQ(names_along(c.relative), c.names);
        // Both functions read the same relative path, so their results are checked side by side.
        const auto [folder, file] = split_folder_and_file(c.relative);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(file, c.file);
    }
}

// The archives, the clean-up list, the update package and a redirect are fetched only over https,
// and only from a host: an address with nothing after its "//" names no server to verify.
TEST(ServerContract, OnlyHttpsAddressesWithAHostAreFetched) {
    struct Case {
        std::string address;
        bool https;
    } cases[] = {
        {"https://content.example/packs/Pack/1.0/primermod.zip", true},
        {"https://h/", true},
        {"https://h", true},
        {"https://127.0.0.1:8443/files.txt", true},
        {"HTTPS://h/primermod.zip", true},  // a scheme is the same in any letters
        {"Https://h/", true},
        {"http://h/primermod.zip", false},
        {"HTTP://h/", false},
        {"ftp://h/", false},
        {"https:/h/", false},
        {"https:h", false},
        {"https://", false},
        {"https:///packs/", false},
        {"https://\\h\\", false},
        {"https://?x", false},
        {"https://#x", false},
        {" https://h/", false},
        {"primermod.zip", false},
        {"", false},
    };
    // The scheme is compared in any letter case, and it must be followed by exactly "//" and a
    // host character. The address is refused when a "/", "\", "?" or "#" comes right after, or
    // when a blank comes before the scheme.
    for (auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(is_https_address(c.address), c.https);
    }
}

// Encoding keeps only letters, digits and "-._~". Every other byte becomes "%" plus two upper-case
// hex digits, so "|" becomes "%7C" and a NUL becomes "%00".
TEST(ServerContract, PathSegmentsAreEncodedToTheUnreservedSetAndDecodedBack) {
    struct Encoded {
        std::string text, segment;
    } encoded[] = {
        {"abc-._~XYZ09", "abc-._~XYZ09"},
        {"../a b?c#d/\xc3\xa9", "..%2Fa%20b%3Fc%23d%2F%C3%A9"},
        {"Trail|Pack", "Trail%7CPack"},
        {std::string("a\0b", 3), "a%00b"},
        {"", ""},
    };
    for (auto& c : encoded) {
        SCOPED_TRACE(c.segment);
        EXPECT_EQ(percent_encode(c.text), c.segment);
        EXPECT_EQ(percent_decode_segment(c.segment), c.text);
    }
    // Every byte, whatever the locale says of those above 0x7f, goes there and back.
    std::string all_bytes;
    // All 256 byte values in one string, so the round trip covers every single byte.
    for (int byte = 0; byte < 256; ++byte) all_bytes.push_back(static_cast<char>(byte));
    EXPECT_EQ(percent_decode_segment(percent_encode(all_bytes)), all_bytes);
    // The encoded text may hold only "%", hex digits and the unreserved set, with no raw bytes
    // left.
    EXPECT_EQ(percent_encode(all_bytes).find_first_not_of("%0123456789ABCDEFabcdefghijklmnopqrstuvwxyz"
                                                          "GHIJKLMNOPQRSTUVWXYZ-._~"),
              std::string::npos);

    // Decoding accepts lower-case hex and the literal sub-delimiters shown. It refuses cut-short
    // or non-hex escapes, blanks, "/", "\", "?" and raw non-ASCII bytes with nullopt.
    struct Decoded {
        std::string segment;
        std::optional<std::string> text;
    } decoded[] = {
        {"%7c%7C", "||"},      {"a:b@c!$&'()*+,;=", "a:b@c!$&'()*+,;="},
        {"a%2", std::nullopt}, {"%", std::nullopt},
        {"%zz", std::nullopt}, {"a b", std::nullopt},
        {"a/b", std::nullopt}, {"a\\b", std::nullopt},
        {"a?b", std::nullopt}, {"caf\xc3\xa9", std::nullopt},
    };
    for (auto& c : decoded) {
        SCOPED_TRACE(c.segment);
        EXPECT_EQ(percent_decode_segment(c.segment), c.text);
    }
}

// What the makers' tool writes, the launcher reads back as the same five lines.
TEST(ServerContract, AWrittenCleanupListReadsBackAsFiveLinesNamingTheRemovedFiles) {
    // cleanup_padding fills every line the removed names leave empty. One name gives that name
    // plus four padding lines.
    const std::string padding(cleanup_padding);
    struct Case {
        std::vector<std::string> removed;
        std::vector<std::string_view> lines;
    } cases[] = {
        {{}, {padding, padding, padding, padding, padding}},
        {{"minecraft/mods/old.jar"}, {"minecraft/mods/old.jar", padding, padding, padding, padding}},
        {{"a", "b", "c", "d", "e"}, {"a", "b", "c", "d", "e"}},
    };
    for (auto& c : cases) {
        // The written text must end with a line feed, so split_list_lines gives no extra empty
        // line and returns exactly five.
        const std::string text = cleanup_list_text(c.removed);
        EXPECT_TRUE(text.ends_with('\n'));
        EXPECT_EQ(split_list_lines(text), c.lines) << text;
    }
}

// A modpack file under one of these names would be skipped, replaced or removed by the launcher.
TEST(ServerContract, TheLauncherKeepsItsOwnNamesAtTheTopOfTheInstanceFolder) {
    // The match ignores letter case, a leading "./" and a trailing "/". It applies only at the top
    // level, so "minecraft/act.zip" and "act.zip.bak" are not reserved.
    struct Case {
        std::string relative;
        bool own;
    } cases[] = {
        {"act.zip", true},
        {"ACT.ZIP", true},
        {"./act.zip", true},
        {"act.zip/", true},
        {".quorvel-play.lock", true},
        {".quorvel-download.partial", true},
        {".Quorvel-Download.Source", true},
        {"minecraft/act.zip", false},
        {"act.zip.bak", false},
        {"primermod.zip", false},
        {"mc.exe", false},
        {"", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.relative);
        EXPECT_EQ(names_launcher_own_file(c.relative), c.own);
    }
}

// The key is percent-encoded as one path segment, so "a b/../c" cannot climb out of "launchs/". An
// empty key still gives "launchs/.json".
TEST(ServerContract, AKeysProfileLivesUnderLaunchsWithTheKeyAsOneSegment) {
    struct Case {
        std::string key, path;
    } cases[] = {
        {"mypack", "launchs/mypack.json"},
        {"demo-next", "launchs/demo-next.json"},
        {"", "launchs/.json"},
        {"a b/../c", "launchs/a%20b%2F..%2Fc.json"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(profile_path(c.key), c.path);
    }
}

// Each address is the `web` text with a fixed file name appended, with no check of the base.
TEST(ServerContract, VersionFilesAreTheWebAddressWithTheirNamesAppendedAsWritten) {
    EXPECT_EQ(first_install_archive("https://h/packs/Pack/1.0/"), "https://h/packs/Pack/1.0/primermod.zip");
    EXPECT_EQ(update_archive("https://h/p/"), "https://h/p/actualizarmodpack.zip");
    EXPECT_EQ(cleanup_list_address("https://h/p/"), "https://h/p/files.txt");
    // No separator is added: a `web` without its final "/" gives the address it spells.
    EXPECT_EQ(first_install_archive("https://h/pack"), "https://h/packprimermod.zip");
    // An empty base leaves the bare file name.
    EXPECT_EQ(cleanup_list_address(""), "files.txt");
}

}  // namespace
}  // namespace quorvel::server_contract
