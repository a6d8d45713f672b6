#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

#include "installer/play_command.hpp"
#include "installer_fixture.hpp"
#include "platform/process.hpp"
#include "profile/load_profile.hpp"
#include "runtime/current_gamekey.hpp"
#include "support/load_turns.hpp"
#include "support/second_launcher.hpp"

namespace quorvel::test {
namespace {

using Line = ConsoleLine;
using console::Stream;
using Lines = std::vector<Line>;

Line out(const std::string& text) { return {Stream::out, text}; }
Line err(const std::string& text) { return {Stream::err, text}; }
Line event(const std::string& name, const std::string& text) { return out(event_line(name, text)); }

Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::string success_value = "Comando 'verify' ejecutado con éxito";

/// A process the test started that holds on until "release" appears in `folder`; let go (and
/// waited for) when this object ends, however the test ended.
class HeldProcess {
public:
    HeldProcess(fs::path folder, Result<platform::ChildProcess> started) : folder_(std::move(folder)) {
        if (started) child_ = *started;
    }
    ~HeldProcess() { (void)let_go(); }
    HeldProcess(const HeldProcess&) = delete;
    HeldProcess& operator=(const HeldProcess&) = delete;

    bool started() const { return child_.has_value(); }
    /// Its process id.
    std::int64_t id() const {
        if (!child_) return -1;
#ifdef _WIN32
        // There the child is known by its handle.
        return ::GetProcessId(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(child_->native_id)));
#else
        return child_->native_id;
#endif
    }
    /// Lets it go and waits for its end.
    Result<platform::ProcessEnd> let_go() {
        write_bytes(folder_ / "release", "");
        if (!child_) return fail("not started");
        auto end = platform::wait_for_process(*child_);
        child_.reset();
        return end;
    }

private:
    fs::path folder_;
    std::optional<platform::ChildProcess> child_;
};

/// The states Discord has been shown since the `seen`-th activity.
std::vector<std::string> presence_states_since(std::size_t seen) {
    std::vector<std::string> states;
    auto activities = discord().wait_for_activities(0);
    for (std::size_t i = seen; i < activities.size(); ++i) states.push_back(activities[i]["state"]);
    return states;
}

const std::vector<std::string> played{"Jugando a 'My Pack'", "Esperando En El Launcher..."};

/// The state Discord shows last, once it is `state` (the presence client delivers on its own
/// thread, after the update has returned), or whatever it is when that does not come.
std::string last_presence_state_once(const std::string& state) {
    for (int wait = 0; wait < 2000; ++wait) {
        auto activities = discord().wait_for_activities(0);
        if (!activities.empty() && activities.back()["state"] == state) return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto activities = discord().wait_for_activities(0);
    return activities.empty() ? "" : activities.back()["state"].get<std::string>();
}

class PlayCommand : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        main_window().set(std::make_shared<TimelineWindow>());
        installer::register_play_command(table);
        profile::current_profile().presence.set("My Pack");
        presence_seen = discord().wait_for_activities(0).size();
    }

    Result<nlohmann::json> play() {
        const Command* command = table.find("play");
        EXPECT_NE(command, nullptr);
        return (*command)(nlohmann::json::object());
    }

    std::string web() const { return server.base_url() + "/packs/"; }

    /// A game that runs until "release" appears beside it, so that Discord can be seen showing it:
    /// the presence client may pass over a state that lasted only a moment.
    static std::string held_game(int exit_code) { return game_script(exit_code, {.hold = true}); }

    /// Plays a held game, letting it go once Discord shows it played; `states` gets what Discord
    /// showed while the game ran and after it.
    Result<nlohmann::json> play_seen_by_discord(std::vector<std::string>& states) {
        Result<nlohmann::json> result;
        std::thread run([&] { result = play(); });
        states.push_back(last_presence_state_once(played[0]));
        write_bytes(folder() + "/release", "");
        run.join();
        states.push_back(last_presence_state_once(played[1]));
        return result;
    }

    /// "Play" to the web line: how every run that gets past the containment rule begins.
    Lines opening() const { return {out("Play"), out("start"), out("Carpeta de destino: " + folder()), out(web())}; }

    /// The lines from the extraction message to the end of a run whose game exits with `status`.
    Lines launched(const std::string& status, bool jugando_first) const {
        Lines lines{out("Archivos ZIP extraídos en: " + folder()),
                    out("Archivos ZIP extraídos en: --workDir=" + folder() + "/minecraft")};
        if (jugando_first) lines.push_back(event("change", "Jugando"));
        lines.push_back(out("La aplicación se ha iniciado."));
        if (!jugando_first) lines.push_back(event("change", "Jugando"));
        return lines +
               Lines{out("La aplicación se ha cerrado con el código de salida: ExitStatus(ExitStatus(" + status + "))"),
                     out("Sip")};
    }

    static std::vector<ZipEntry> pack(const std::string& version, const std::string& game,
                                      std::vector<ZipEntry> more = {}) {
        std::vector<ZipEntry> entries{
            {.name = "mc.exe", .data = game, .unix_mode = 0100755},
            {.name = "minecraft/", .unix_mode = 040755},
            {.name = "minecraft/versioncl.txt", .data = version},
        };
        entries.insert(entries.end(), more.begin(), more.end());
        return entries;
    }

    /// An instance as an earlier install left it.
    void install_earlier(const std::string& marker, const std::string& game) {
        write_bytes(folder() + "/minecraft/versioncl.txt", marker);
        write_bytes(folder() + "/mc.exe", game);
        fs::permissions(folder() + "/mc.exe", fs::perms::owner_all);
    }

    std::string received_args() const { return read_bytes(folder() + "/received_args.txt"); }

    /// The one argument the game gets, as the file system writes its path.
    std::string work_folder_argument(const std::string& instance = "Pack One") const {
        return native_text("--workDir=" + folder(instance) + "/minecraft");
    }

    CommandTable table;
    std::size_t presence_seen = 0;
};

TEST_F(PlayCommand, FirstInstallDownloadsUnpacksAndRunsTheGame) {
    serve_zip("/packs/primermod.zip", pack("1.0\n", held_game(0), {{.name = "minecraft/mods/a.jar", .data = "A"}}));

    std::vector<std::string> presence_states;
    auto result = play_seen_by_discord(presence_states);
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(*result, nlohmann::json(success_value));
    Lines expected = opening() +
                     Lines{out(""),
                           out("Instalando Primer Modpack"),
                           event("change", "Preparando descarga..."),
                           out("Instalando en: " + folder()),
                           event("change", "Descargando Recursos... 100.00%"),
                           out("Archivo descargado como: " + folder() + "/act.zip")} +
                     launched("0", true);
    EXPECT_EQ(capture.lines(), expected);
    // One argument, blanks and all.
    EXPECT_EQ(received_args(), "1\n" + work_folder_argument() + "\n");
#ifndef _WIN32
    // The standard streams, and the descriptor the listing itself opens: none of the launcher's
    // sockets (the content server's, Discord's) reach the game. (The handles a Windows game
    // inherits are the platform tests'.)
    EXPECT_EQ(read_bytes(folder() + "/open_fds.txt"), "0\n1\n2\n3\n");
#endif
    EXPECT_EQ(presence_states, played);
    EXPECT_EQ(read_bytes(folder() + "/minecraft/mods/a.jar"), "A");
    EXPECT_TRUE(fs::is_regular_file(folder() + "/act.zip"));
    EXPECT_EQ(server.requests(), std::vector<std::string>{"/packs/primermod.zip"});
}

TEST_F(PlayCommand, NewServerVersionCleansUpThenInstallsTheUpdate) {
    install_earlier("1.0\n", game_script(0));
    for (auto name : {"old1.jar", "old2.jar", "old3.jar", "kept.jar"})
        write_bytes(folder() + "/minecraft/mods/" + name, "old");
    set_profile("Pack One", web(), "1.1");
    server.route("/packs/files.txt", {.body = "minecraft/mods/old1.jar\r\nminecraft/mods/old2.jar\r\n"
                                              "minecraft/gone.jar\r\nminecraft\\mods\\old3.jar\r\n../../escape\r\n",
                                      .content_type = "text/plain"});
    serve_zip("/packs/actualizarmodpack.zip",
              pack("1.1", game_script(0), {{.name = "minecraft/mods/new.jar", .data = "N"}}));

    auto result = play();
    ASSERT_TRUE(result) << result.error().text;
    const std::string f = folder();
    Lines expected = opening() +
                     Lines{out(""),
                           out("Modpack Server: 1.1"),
                           out("Modpack Client: 1.0\n"),
                           out("Updating..."),
                           out("file01: " + f + "/minecraft/mods/old1.jar"),
                           out("file02: " + f + "/minecraft/mods/old2.jar"),
                           out("file03: " + f + "/minecraft/gone.jar"),
                           out("file04: " + f + "/minecraft\\mods\\old3.jar"),
                           out("file05: " + f + "/../../escape"),
                           out("Archivo " + f + "/minecraft/mods/old1.jar eliminado con éxito."),
                           out("Archivo " + f + "/minecraft/mods/old2.jar eliminado con éxito."),
                           err("Error al obtener información de " + f + "/minecraft/gone.jar: " + no_such_file_text()),
                           out("Archivo " + f + "/minecraft\\mods\\old3.jar eliminado con éxito."),
                           event("change", "Preparando descarga..."),
                           event("change", "Preparando descarga..."),
                           out("Instalando en: " + f),
                           event("change", "Descargando Recursos... 100.00%"),
                           out("Archivo descargado como: " + f + "/act.zip")} +
                     launched("0", false);
    EXPECT_EQ(capture.lines(), expected);
    std::vector<std::string> mods;
    for (auto& entry : fs::directory_iterator(f + "/minecraft/mods"))
        mods.push_back(utf8_text(entry.path().filename()));
    std::sort(mods.begin(), mods.end());
    EXPECT_EQ(mods, (std::vector<std::string>{"kept.jar", "new.jar"}));
    EXPECT_EQ(read_bytes(f + "/minecraft/versioncl.txt"), "1.1");
}

TEST_F(PlayCommand, MatchingVersionsStartTheGameAtOnceWithoutPageEvents) {
    install_earlier("1.2\n", held_game(1));
    set_profile("Pack One", web(), " 1.2 ");

    std::vector<std::string> presence_states;
    auto result = play_seen_by_discord(presence_states);
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(*result, nlohmann::json(success_value));
    Lines expected =
        opening() + Lines{out(""),
                          out("Modpack Server:  1.2 "),
                          out("Modpack Client: 1.2\n"),
                          out("Updated."),
                          out("La aplicación se ha iniciado."),
                          out("La aplicación se ha cerrado con el código de salida: ExitStatus(ExitStatus(1))"),
                          out("Sip")};
    EXPECT_EQ(capture.lines(), expected);
    EXPECT_EQ(received_args(), "1\n" + work_folder_argument() + "\n");
    EXPECT_EQ(presence_states, played);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(PlayCommand, InstanceWrittenWithBackslashGivesTheGameTheFolderItInstalledInto) {
    set_profile("packs\\one", web(), "1.0");
    serve_zip("/packs/primermod.zip", pack("1.0", game_script(0)));

    auto result = play();
    ASSERT_TRUE(result) << result.error().text;
    const std::string installed = folder("packs/one");
    EXPECT_TRUE(fs::is_directory(installed + "/minecraft"));
    EXPECT_EQ(read_bytes(installed + "/received_args.txt"), "1\n" + work_folder_argument("packs/one") + "\n");
    // The printed line keeps the argument as built.
    auto lines = capture.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        out("Archivos ZIP extraídos en: --workDir=" + folder("packs\\one") + "/minecraft")),
              lines.end());
}

TEST_F(PlayCommand, RunsThatEndEarly) {
    const std::string own_folder_needed =
        "El nombre de la instancia no nombra una carpeta propia, sino la carpeta del launcher que comparten todas "
        "las instancias: ";
    struct Case {
        std::string name;
        std::function<void()> prepare;
        std::optional<std::string> failure;  // the rejection text, or success
        std::function<Lines()> printed;
    } cases[] = {
        {"no application-data folder",
         [this] {
             environment.unset("APPDATA");
             environment.unset("XDG_DATA_HOME");
             environment.unset("HOME");
         },
         std::nullopt,
         [] {
             return Lines{out("Play"), out("start"),
                          err("No se pudo obtener la carpeta de datos de la aplicación del usuario."), out("Sip")};
         }},
        {"empty APPDATA is no folder (never the root of the file system)",
         [this] {
             environment.set("APPDATA", "");
             environment.unset("XDG_DATA_HOME");
             environment.unset("HOME");
         },
         std::nullopt,
         [] {
             return Lines{out("Play"), out("start"),
                          err("No se pudo obtener la carpeta de datos de la aplicación del usuario."), out("Sip")};
         }},
        {"instance of two dots", [] { set_profile("..", "https://x/", "1"); },
         "El nombre de la instancia no es una carpeta válida dentro de la carpeta del launcher: ..",
         [] { return Lines{out("Play"), out("start")}; }},
        {"instance cut short by a NUL byte", [] { set_profile(std::string("..\0", 3), "https://x/", "1"); },
         "El nombre de la instancia contiene un carácter nulo y no es una carpeta válida.",
         [] { return Lines{out("Play"), out("start")}; }},
        // The install root itself holds every instance: as one instance's folder, its clean-up
        // list and archive would reach all the others.
        {"empty instance, which names the install root", [] { set_profile("", "https://x/", "1"); },
         own_folder_needed + "\"\"", [] { return Lines{out("Play"), out("start")}; }},
        {"instance of one dot", [] { set_profile(".", "https://x/", "1"); }, own_folder_needed + "\".\"",
         [] { return Lines{out("Play"), out("start")}; }},
        {"instance of one dot and a separator", [] { set_profile(".\\", "https://x/", "1"); },
         own_folder_needed + "\".\\\"", [] { return Lines{out("Play"), out("start")}; }},
        {"instance with a drive prefix", [] { set_profile("C:game", "https://x/", "1"); },
         "El nombre de la instancia no es una carpeta válida dentro de la carpeta del launcher: C:game",
         [] { return Lines{out("Play"), out("start")}; }},
        {"instance folder cannot be made", [this] { write_bytes(app_data / ".ProyectByQuorvelLauncher", "a file"); },
         "Not a directory", [this] { return opening() + Lines{err("Error creating folder: Not a directory")}; }},
        {"marker that is not UTF-8", [this] { install_earlier("1.\xff", game_script(0)); }, std::nullopt,
         [this] {
             return opening() + Lines{out(""), out("Modpack Server: 1.0"),
                                      err("Error reading: stream did not contain valid UTF-8"), out("Sip")};
         }},
        {"marker that is a folder, archive not on the server",
         [this] { fs::create_directories(folder() + "/minecraft/versioncl.txt"); }, std::nullopt,
         [this] {
             return opening() + Lines{out(""),
                                      out("Instalando Primer Modpack"),
                                      event("change", "Preparando descarga..."),
                                      out("Instalando en: " + folder()),
                                      err("Error al descargar el archivo: 404"),
                                      out("Sip")};
         }},
        {"archive address over http",
         [this] { set_profile("Pack One", "http://localhost:" + std::to_string(server.port()) + "/packs/", "1"); },
         "La dirección de descarga no usa https: http://localhost:" + std::to_string(server.port()) +
             "/packs/primermod.zip",
         [this] {
             return Lines{out("Play"),
                          out("start"),
                          out("Carpeta de destino: " + folder()),
                          out("http://localhost:" + std::to_string(server.port()) + "/packs/"),
                          out(""),
                          out("Instalando Primer Modpack"),
                          event("change", "Preparando descarga..."),
                          out("Instalando en: " + folder())};
         }},
    };
    const char* home_now = std::getenv("HOME");
    const auto home = home_now ? std::optional<std::string>(home_now) : std::nullopt;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove_all(app_data, ignored);
        fs::create_directories(app_data);
        environment.set("APPDATA", utf8_text(app_data));
        environment.assign("HOME", home);
        set_profile("Pack One", web(), "1.0");
        c.prepare();
        auto expected = c.printed();
        capture.clear();

        auto result = play();
        if (c.failure.has_value()) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().text, *c.failure);
        } else {
            ASSERT_TRUE(result) << result.error().text;
            EXPECT_EQ(*result, nlohmann::json(success_value));
        }
        EXPECT_EQ(capture.lines(), expected);
        EXPECT_FALSE(fs::exists(folder() + "/received_args.txt")) << "the game must not run";
        EXPECT_FALSE(fs::exists(folder() + "/act.zip"));
        if (expected.size() <= 4) {
            EXPECT_TRUE(fs::is_empty(app_data)) << "nothing is created before the folder line";
        }
    }
}

TEST_F(PlayCommand, GameThatCannotStartFailsAfterTheExtractionLines) {
    struct Case {
        std::string name;
        std::vector<ZipEntry> archive;
        std::string failure;
    } cases[] = {
        {"no mc.exe",
         {{.name = "minecraft/", .unix_mode = 040755}, {.name = "minecraft/versioncl.txt", .data = "1"}},
         no_such_file_text()},
#ifndef _WIN32
        // Windows starts any program file: being executable is POSIX's mode bit.
        {"mc.exe not executable",
         {{.name = "mc.exe", .data = game_script(0), .unix_mode = 0100644}},
         "Permission denied"},
#endif
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove_all(folder(), ignored);
        serve_zip("/packs/primermod.zip", c.archive);
        capture.clear();

        auto result = play();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, c.failure);
        auto lines = capture.lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.back(), out("Archivos ZIP extraídos en: --workDir=" + folder() + "/minecraft"));
        for (auto& line : lines) EXPECT_NE(line, event("change", "Jugando"));
        EXPECT_TRUE(presence_states_since(presence_seen).empty()) << "the presence stays idle";
    }
}

TEST_F(PlayCommand, GameEndedBySignalIsLoggedAsSuch) {
#ifdef _WIN32
    GTEST_SKIP() << "no signal ends a Windows process";
#else
    install_earlier("1.0", shell_game(0, "kill -9 $$\n"));
    auto result = play();
    ASSERT_TRUE(result) << result.error().text;
    auto lines = capture.out_lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "La aplicación se ha cerrado con el código de salida: ExitStatus(ExitStatus(signal: 9 (SIGKILL)))");
#endif
}

TEST_F(PlayCommand, SecondPlayIsRefusedWhileTheGameRuns) {
    // The game waits until the test lets it go.
    install_earlier("1.0", game_script(0, {.mark_running = true, .hold = true}));
    Result<nlohmann::json> first;
    std::thread running([&] { first = play(); });
    while (!fs::exists(folder() + "/running")) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    auto second = play();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().text, "Ya hay una instalación o partida en curso.");

    write_bytes(folder() + "/release", "");
    running.join();
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_EQ(capture.out_lines().back(), "Sip");
    // Once it has ended, the next run is welcome again.
    EXPECT_TRUE(play());
}

// Two launchers, each its own process (this test program run again), on one instance folder: the
// second is turned away while the first one's game runs, as a second play in one launcher is.
TEST_F(PlayCommand, SecondLauncherOnTheSameInstanceIsTurnedAwayWhileTheFirstPlays) {
    if (const char* shared = std::getenv(shared_app_data_variable)) {
        environment.set("APPDATA", shared);
        auto result = play();
        EXPECT_TRUE(result) << result.error().text;
        return;
    }
    // The first game to start holds on until the test lets it go; one started beside it notes that
    // it ran and leaves at once.
    install_earlier("1.0", game_script(0, {.leave_if_running = true, .mark_running = true, .hold = true}));
    HeldProcess other(folder(), start_this_test_again(shared_app_data_variable, utf8_text(app_data)));
    ASSERT_TRUE(other.started());
    // Bounded: a launcher that fails before its game starts must not hold the test for good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(folder() + "/running") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(folder() + "/running")) << "the other launcher's game never started";

    capture.clear();
    auto second = play();
    EXPECT_FALSE(second) << "this launcher played beside the other one";
    if (!second) {
        EXPECT_EQ(second.error().text, "Ya hay una instalación o partida en curso.");
    }
    EXPECT_FALSE(fs::exists(folder() + "/second")) << "two games in one folder";
    EXPECT_TRUE(capture.err_lines().empty());

    auto other_end = other.let_go();
    ASSERT_TRUE(other_end) << other_end.error().text;
    EXPECT_EQ(other_end->exit_code, std::optional<std::uint32_t>(0)) << "the other launcher failed";
    // Once the other launcher is done, this one plays.
    fs::remove(folder() + "/running");
    fs::remove(folder() + "/release");
    std::thread release([this] {
        while (!fs::exists(folder() + "/running")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        write_bytes(folder() + "/release", "");
    });
    auto after = play();
    release.join();
    EXPECT_TRUE(after) << after.error().text;
}

// A launcher ended mid-install leaves its temporary files behind; the next play removes those
// whose process is gone, wherever in the instance they are, and nothing else.
TEST_F(PlayCommand, TemporaryFilesOfEndedLaunchersAreRemovedAtTheNextPlay) {
    install_earlier("1.0", game_script(0));
    // A launcher still at work: a process that certainly runs, a game held until the test ends.
    write_bytes(root / "holder" / "mc.exe", game_script(0, {.hold = true}));
    fs::permissions(root / "holder" / "mc.exe", fs::perms::owner_all);
    HeldProcess working(root / "holder", platform::start_process(root / "holder" / "mc.exe", ""));
    ASSERT_TRUE(working.started());
    const std::string gone = "2147483646";  // no process has this id
    const std::string mine = std::to_string(platform::current_process_id());
    const std::string living = std::to_string(working.id());
    const std::vector<std::string> removed{
        "/.quorvel-" + gone + "-0.part",
        "/minecraft/mods/.quorvel-" + gone + "-17.part",
        "/minecraft/.quorvel-" + mine + "-3.part",
    };
    const std::vector<std::string> kept{
        "/.quorvel-" + living + "-1.part",  // a launcher still at work on an instance inside this one
        "/keep.quorvel-" + gone + "-1.part",
        "/.quorvel-" + gone + ".part",
        "/minecraft/mods/mod.jar",
    };
    for (const auto& name : removed) write_bytes(folder() + name, "left over");
    for (const auto& name : kept) write_bytes(folder() + name, "kept");
    // A folder reached through a link is another one's: nothing there is touched.
    write_bytes(root / "elsewhere" / (".quorvel-" + gone + "-5.part"), "not ours");
#ifndef _WIN32
    // Links that a user may make without privileges are POSIX's.
    fs::create_directory_symlink(root / "elsewhere", folder() + "/linked");
#endif

    auto result = play();
    ASSERT_TRUE(result) << result.error().text;
    for (const auto& name : removed) EXPECT_FALSE(fs::exists(folder() + name)) << name;
    for (const auto& name : kept) EXPECT_EQ(read_bytes(folder() + name), "kept") << name;
    EXPECT_EQ(read_bytes(root / "elsewhere" / (".quorvel-" + gone + "-5.part")), "not ours");
}

TEST_F(PlayCommand, RunNeverMixesTheProfileInPlaceWithOneBeingStored) {
    set_profile("Old Pack", "https://127.0.0.1:1/old/", "1.0");
    // The profile on its way in names another instance and a web address the run refuses at once.
    const std::string new_web = "http://localhost:1/new/";
    current_gamekey().set("nuevo");
    server.route("/launchs/nuevo.json",
                 {.body = R"({"launcher":{"color":"red","instance":"New Pack","presence":"p","background":"b"},)"
                          R"("modpack":{"version":"2.0","web":")" +
                          new_web +
                          R"(","large_image":"l","small_image":"s"},)"
                          R"("button":{"mode":true,"text":""}})"});

    // The load stores its members one at a time; it is held half way, after `instance`.
    std::optional<Slot<std::string>::Held> version_held(profile::current_profile().version.hold());
    std::thread load([] { (void)profile::load_profile(); });
    while (profile::current_profile().instance.get() != "New Pack")
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::atomic<bool> played{false};
    std::thread run([&] {
        (void)play();
        played = true;
    });
    while (!played && loads_waiting_their_turn() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    version_held.reset();
    load.join();
    run.join();

    auto lines = capture.out_lines();
    auto at = std::find(lines.begin(), lines.end(), "Carpeta de destino: " + folder("New Pack"));
    ASSERT_NE(at, lines.end());
    ASSERT_NE(at + 1, lines.end());
    EXPECT_EQ(*(at + 1), new_web) << "the instance of one profile with the web address of another";
}

}  // namespace
}  // namespace quorvel::test
