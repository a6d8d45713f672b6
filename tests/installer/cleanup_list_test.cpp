/*
 * Tests apply_cleanup_list, which fetches files.txt from a pack address and removes what the
 * list's first five lines name inside the instance folder. It prints a numbered label for each
 * line and then one outcome for each file, in Spanish, to the captured console. The table test
 * rebuilds the folder for every case, routes the loopback server's list and runs the cleanup, then
 * compares the result, the printed lines and the files left. A file named 'outside' in app_data is
 * checked after each case and must survive whatever the list names.
 */
#include "installer/cleanup_list.hpp"

#include "installer_fixture.hpp"

namespace quorvel::test {
namespace {

using Line = ConsoleLine;
using console::Stream;

class CleanupList : public InstallerTest {};

TEST_F(CleanupList, RemovesTheFirstFiveListedFilesAndReportsEachOutcome) {
    const std::string f = folder();
    auto removed = [&](const std::string& name) {
        return Line{Stream::out, "Archivo " + f + "/" + name + " eliminado con éxito."};
    };
    // Labels come first, one for each of the five lines, named file01 to file05; 'file0' plus the
    // number is right only because no more than five lines are labelled.
    auto labels = [&](std::vector<std::string> names) {
        std::vector<Line> lines;
        lines.reserve(names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
            lines.push_back({Stream::out, "file0" + std::to_string(i + 1) + ": " + f + "/" + names[i]});
        return lines;
    };
    auto joined = [](std::vector<Line> a, const std::vector<Line>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<std::string> abcde{"a", "b", "c", "d", "e"};
    // A final line feed closes the last line rather than opening a new one: 'a\nb\nc\nd\n' has
    // four lines and removes nothing, while 'a\nb\nc\nd\n\n' has an empty fifth line that names
    // the folder itself. fails means an error is returned, and in these cases only a folder named
    // by a line causes one.
    struct Case {
        std::string name;
        Route list;
        std::vector<std::string> present;  // files made before the run ("dir/" makes a folder)
        bool fails;
        // A missing file prints an 'Error al obtener información' line and the run goes on, while
        // lines such as '../outside', '/abs' and 'C:y' print only their label.
        std::vector<Line> printed;
        // In the folder case removal stops at 'sub': 'b' is left, and 'c' and 'd' get no outcome,
        // though all five were labelled.
        std::vector<std::string> left;  // what still exists afterwards
    } cases[] = {
        {"five lines, the last without a line feed",
         {.body = "a\nb\nc\nd\ne", .content_type = "text/plain"},
         abcde,
         false,
         joined(labels(abcde), {removed("a"), removed("b"), removed("c"), removed("d"), removed("e")}),
         {}},
        {"carriage returns are not part of a line, lines after the fifth are ignored",
         {.body = "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n", .content_type = "text/plain"},
         {"a", "b", "c", "d", "e", "f"},
         false,
         joined(labels(abcde), {removed("a"), removed("b"), removed("c"), removed("d"), removed("e")}),
         {"f"}},
        {"fewer than five lines remove nothing",
         {.body = "a\nb\nc\nd\n", .content_type = "text/plain"},
         {"a"},
         false,
         {{Stream::err, "El archivo de texto no contiene suficientes líneas."}},
         {"a"}},
        {"a missing list removes nothing",
         {.status = 404},
         {"a"},
         false,
         {{Stream::err, "The request was not successful: 404 Not Found"}},
         {"a"}},
        {"missing files and lines that leave the folder are passed over",
         {.body = "gone\n../outside\n/abs\nsub/x\nC:y", .content_type = "text/plain"},
         {"sub/x"},
         false,
         joined(labels({"gone", "../outside", "/abs", "sub/x", "C:y"}),
                {{Stream::err, "Error al obtener información de " + f + "/gone: " + no_such_file_text()},
                 removed("sub/x")}),
         {"sub/"}},
        {"a folder stops the list",
         {.body = "a\nsub\nb\nc\nd\n", .content_type = "text/plain"},
         {"a", "sub/", "b"},
         true,
         joined(labels({"a", "sub", "b", "c", "d"}),
                {removed("a"), {Stream::err, "Error al eliminar " + f + "/sub: Is a directory"}}),
         {"b", "sub/"}},
        {"an empty fifth line names the instance folder itself",
         {.body = "a\nb\nc\nd\n\n", .content_type = "text/plain"},
         {},
         true,
         joined(labels({"a", "b", "c", "d", ""}),
                {{Stream::err, "Error al obtener información de " + f + "/a: " + no_such_file_text()},
                 {Stream::err, "Error al obtener información de " + f + "/b: " + no_such_file_text()},
                 {Stream::err, "Error al obtener información de " + f + "/c: " + no_such_file_text()},
                 {Stream::err, "Error al obtener información de " + f + "/d: " + no_such_file_text()},
                 {Stream::err, "Error al eliminar " + f + "/: Is a directory"}}),
         {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // Each case starts from an empty folder so files from an earlier case cannot show up in
        // left; the error is ignored because the folder may not exist yet.
        fs::remove_all(folder(), ignored);
        fs::create_directories(folder());
        write_bytes(app_data / "outside", "keep");
        for (auto& name : c.present) {
            if (name.ends_with('/'))
                fs::create_directories(folder() + "/" + name);
            else
                write_bytes(folder() + "/" + name, "x");
        }
        // The cleanup asks for files.txt under the pack address it is given, so this route meets
        // the '/packs/' address passed below.
        server.route("/packs/files.txt", c.list);
        capture.clear();

        auto outcome = installer::apply_cleanup_list(folder(), server.base_url() + "/packs/");
        EXPECT_EQ(outcome.has_value(), !c.fails);
        if (c.fails) {
            EXPECT_EQ(outcome.error().text, "Is a directory");
        }
        EXPECT_EQ(capture.lines(), c.printed);

        std::vector<std::string> left;
        // Only files and empty folders are counted, because a folder with entries is implied by
        // them; so 'sub/' appears in left only once sub/x has been removed.
        for (auto& entry : fs::recursive_directory_iterator(folder())) {
            const auto relative = fs::relative(entry.path(), folder()).generic_u8string();
            std::string name(relative.begin(), relative.end());
            if (entry.is_directory() && !fs::is_empty(entry.path())) continue;
            left.push_back(entry.is_directory() ? name + "/" : name);
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left);
        EXPECT_TRUE(fs::exists(app_data / "outside"));
    }
}

TEST_F(CleanupList, ListBehindARedirectToHttpFailsAsSuchAndRemovesNothing) {
    write_bytes(folder() + "/a", "x");
    server.route("/packs/files.txt",
                 {.status = 302, .headers = {"Location: http://" + server.host() + "/packs/files.txt"}});

    // The refusal ends the run before any line of the list is read, so nothing is printed and 'a'
    // survives.
    auto outcome = installer::apply_cleanup_list(folder(), server.base_url() + "/packs/");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().text, "redirect to http refused");
    EXPECT_EQ(capture.lines(), std::vector<Line>{});
    EXPECT_TRUE(fs::exists(folder() + "/a"));
}

TEST_F(CleanupList, LinesThroughLinksOrWithANulByteAreSkippedSilently) {
#ifdef _WIN32
    GTEST_SKIP() << "links that a user may make without privileges are POSIX's";
#endif
    const std::string f = folder();
    write_bytes(app_data / "outside-saves" / "world.dat", "mine");
    write_bytes(app_data / "outside", "mine");
    write_bytes(f + "/keep.txt", "x");
    write_bytes(f + "/real.txt", "x");
    // One link leads to a folder and one to a file, both outside the instance folder; neither the
    // links nor their targets may be removed, even through 'saves/world.dat'.
    fs::create_symlink(app_data / "outside-saves", f + "/saves");
    fs::create_symlink(app_data / "outside", f + "/options.txt");
    // The length 13 keeps the NUL and '.bak'; built from the literal alone, the string would end
    // at 'keep.txt' and name a file that exists.
    const std::string with_nul("keep.txt\0.bak", 13);
    server.route("/packs/files.txt", {.body = "saves/world.dat\noptions.txt\n" + with_nul + "\nsaves\nreal.txt\n",
                                      .content_type = "text/plain"});

    ASSERT_TRUE(installer::apply_cleanup_list(f, server.base_url() + "/packs/"));
    const std::vector<Line> printed{{Stream::out, "file01: " + f + "/saves/world.dat"},
                                    {Stream::out, "file02: " + f + "/options.txt"},
                                    {Stream::out, "file03: " + f + "/" + with_nul},
                                    {Stream::out, "file04: " + f + "/saves"},
                                    {Stream::out, "file05: " + f + "/real.txt"},
                                    {Stream::out, "Archivo " + f + "/real.txt eliminado con éxito."}};
    EXPECT_EQ(capture.lines(), printed);
    EXPECT_EQ(read_bytes(app_data / "outside-saves" / "world.dat"), "mine");
    EXPECT_EQ(read_bytes(app_data / "outside"), "mine");
    EXPECT_TRUE(fs::exists(f + "/keep.txt"));
    EXPECT_TRUE(fs::is_symlink(f + "/saves"));
    EXPECT_TRUE(fs::is_symlink(f + "/options.txt"));
    EXPECT_FALSE(fs::exists(f + "/real.txt"));
}

// Removed while a run holds it, the lock would let another launcher lock a new file of that name.
TEST_F(CleanupList, TheInstanceLockIsPassedOverSilently) {
    // Both spellings of the lock, with and without './', still take two of the five lines, so 'b'
    // and 'c' are the fourth and fifth and are reported missing.
    const std::string f = folder();
    write_bytes(f + "/.quorvel-play.lock", "");
    write_bytes(f + "/a", "x");
    server.route("/packs/files.txt",
                 {.body = ".quorvel-play.lock\n./.quorvel-play.lock\na\nb\nc\n", .content_type = "text/plain"});

    ASSERT_TRUE(installer::apply_cleanup_list(f, server.base_url() + "/packs/"));
    const std::vector<Line> printed{
        {Stream::out, "file01: " + f + "/.quorvel-play.lock"},
        {Stream::out, "file02: " + f + "/./.quorvel-play.lock"},
        {Stream::out, "file03: " + f + "/a"},
        {Stream::out, "file04: " + f + "/b"},
        {Stream::out, "file05: " + f + "/c"},
        {Stream::out, "Archivo " + f + "/a eliminado con éxito."},
        {Stream::err, "Error al obtener información de " + f + "/b: " + no_such_file_text()},
        {Stream::err, "Error al obtener información de " + f + "/c: " + no_such_file_text()}};
    EXPECT_EQ(capture.lines(), printed);
    EXPECT_TRUE(fs::exists(f + "/.quorvel-play.lock"));
}

TEST_F(CleanupList, ListDecodedInItsDeclaredCharset) {
    // The file is named in UTF-8, while the list sends é as its single ISO-8859-1 byte. The file
    // goes only if the list is decoded by its declared charset before paths are built. The lines
    // '1' to '4' fill out the five.
    write_bytes(utf8_path(folder() + "/caf\xc3\xa9"), "x");
    server.route("/packs/files.txt",
                 {.body = "caf\xe9\n1\n2\n3\n4\n", .content_type = "text/plain; charset=ISO-8859-1"});
    ASSERT_TRUE(installer::apply_cleanup_list(folder(), server.base_url() + "/packs/"));
    EXPECT_FALSE(fs::exists(utf8_path(folder() + "/caf\xc3\xa9")));
}

TEST_F(CleanupList, RequestWithoutAResponseFailsSilently) {
    // No server answers at this address, so the failure carries the client's text and nothing is
    // printed.
    auto outcome = installer::apply_cleanup_list(folder(), "https://127.0.0.1:1/");
    ASSERT_FALSE(outcome);
    EXPECT_FALSE(outcome.error().text.empty());
    EXPECT_TRUE(capture.lines().empty());
}

}  // namespace
}  // namespace quorvel::test
