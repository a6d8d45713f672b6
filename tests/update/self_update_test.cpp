/*
 * Drives the whole update check end to end against a local HTTPS server. The fixture makes a
 * minisign key and points the settings at the server's manifest. Its UI callbacks record each
 * prompt, each opened package and each end_program call, while a console capture collects the
 * lines written. Each test routes a manifest and a package with offer or server.route, runs
 * run_update_check, then checks the prompts, the opened paths, the console lines and what is left
 * in the download or AppImage folder. Standalone tests cover AppImage detection and the desktop
 * handler lookup.
 */
#include "update/self_update.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "minisign_tool.hpp"
#include "platform/process.hpp"
#include "platform/update_install.hpp"
#include "support/console_capture.hpp"
#include "support/https_server.hpp"
#include "support/scoped_environment.hpp"
#include "support/trusted_client.hpp"

namespace quorvel::test {
namespace {

using nlohmann::json;

// Polls for something another process does; a guard against hanging, not a measurement.
template <class Check>
bool eventually(Check check) {
    // 200 tries 50 ms apart give up after about ten seconds, and one last check follows the final
    // sleep.
    for (int i = 0; i < 200; ++i) {
        if (check()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return check();
}

std::vector<std::string> files_in(const fs::path& folder) {
    // Sorted names of the folder's entries, empty when the folder does not exist, so tests can
    // compare the result to a literal list.
    std::vector<std::string> names;
    if (fs::exists(folder))
        for (auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SelfUpdate : public ::testing::Test {
protected:
    TemporaryFolder folder;
    MinisignKey key{folder.path / "key"};
    HttpsServer server;
    test::ConsoleCapture capture;
    update::UpdateSettings settings;
    std::vector<update::UpdatePrompt> prompts;
    std::vector<fs::path> opened;
    std::vector<bool> opened_elevated;
    // What ask returns; tests set it to false to decline the offer.
    bool answer = true;
    // Counts end_program calls; among these tests only the AppImage replacement expects one.
    int ended = 0;
    update::UpdateUi ui{
        .ask =
            [this](const update::UpdatePrompt& p) {
                prompts.push_back(p);
                return answer;
            },
        .open_package = [this](const fs::path& p, bool elevated) -> Result<> {
            opened.push_back(p);
            opened_elevated.push_back(elevated);
            return {};
        },
        .end_program = [this] { ++ended; },
    };
    // The length is given because of the embedded NUL: 8 + 13 + 1 + 2 + 8 = 32 bytes.
    const std::string package_bytes = std::string("!<arch>\ndebian-binary\0\x01\x02 package", 32);

    void SetUp() override {
        // A short window, so a trickled package meets the minimum rate within the test.
        trust_test_ca(std::chrono::seconds(2));
        // running_image is empty, so by default the launcher acts as one installed from a package,
        // with the platform key linux-x86_64.
        settings = {
            .manifest_url = server.base_url() + "/launcher/update.json",
            .public_key_base64 = key.public_base64(),
            .product_name = "Quorvel Launcher",
            .current_version = "1.4.0",
            .platform_key = "linux-x86_64",
            .running_image = std::nullopt,
            .download_folder = folder.path / "downloads",
        };
    }

    /// The trusted comment the maker signs: the offered version and the manifest key.
    static std::string trusted_for(const std::string& version, const std::string& manifest_key) {
        // Fields are tab-separated; the version and platform fields are the ones the update check
        // compares with the offer.
        return "timestamp:1797500000\tfile:quorvel-launcher_1.5.0_amd64.deb\tversion:" + version +
               "\tplatform:" + manifest_key;
    }

    /// Signs `bytes` as the maker would for `version` under `manifest_key`.
    std::string signed_text(const std::string& bytes, const std::string& version,
                            const std::string& manifest_key = "linux-x86_64") {
        // Always the same file, so each call overwrites the bytes signed by the previous one.
        write_text(folder.path / "signed" / "package", bytes);
        return key.sign(folder.path / "signed" / "package", false, trusted_for(version, manifest_key));
    }

    /// Serves `bytes` as the package and a manifest for `version` whose signature is `signature`
    /// (by default a good one over `bytes`).
    void offer(const std::string& version, const std::string& bytes, std::optional<std::string> signature = {},
               std::optional<bool> with_elevated_task = {}) {
        // The package route always serves package_bytes; `bytes` only decides what the default
        // signature covers, so tests that serve other bytes route the package again after calling
        // offer.
        std::string text = signature ? *signature : signed_text(bytes, version);
        server.route("/dl/quorvel-launcher_1.5.0_amd64.deb",
                     {.status = 200, .body = package_bytes, .content_type = "application/octet-stream"});
        json manifest = {{"version", version},
                         {"notes", "Mejoras.\nMás rápido."},
                         {"pub_date", "2026-12-01T10:00:00Z"},
                         {"platforms",
                          {{"linux-x86_64",
                            {{"url", server.base_url() + "/dl/quorvel-launcher_1.5.0_amd64.deb"},
                             {"signature", base64::encode(text)}}}}}};
        // The field is written only when given, so the default manifest has no with_elevated_task
        // at all.
        if (with_elevated_task) manifest["platforms"]["linux-x86_64"]["with_elevated_task"] = *with_elevated_task;
        server.route("/launcher/update.json", {.status = 200, .body = manifest.dump()});
    }
};

TEST_F(SelfUpdate, ABuildWithoutAKeyNeverAsksTheServer) {
    settings.public_key_base64 = "";
    offer("1.5.0", package_bytes);
    // Called twice, so the reason is checked to exist before its text is read.
    ASSERT_TRUE(update::update_check_disabled_reason(settings));
    EXPECT_EQ(*update::update_check_disabled_reason(settings),
              "Sin actualización: this build has no updater public key, so no update is checked for");
    update::run_update_check(settings, ui);
    // No request at all reaches the server, not even for the manifest.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(prompts.empty());

    settings.public_key_base64 = key.public_base64();
    // With the key back the check is enabled again, so the reason depends on the key alone.
    EXPECT_FALSE(update::update_check_disabled_reason(settings));
}

TEST_F(SelfUpdate, ANewerVersionIsOfferedOnceWithTheExactPromptAndNoChangesNothing) {
    offer("1.5.0", package_bytes);
    answer = false;
    update::run_update_check(settings, ui);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].title, "A new version of Quorvel Launcher is available! ");
    EXPECT_EQ(prompts[0].message,
              "Quorvel Launcher 1.5.0 is now available -- you have 1.4.0.\n\nWould you like to install it now?\n\n"
              "Release Notes:\nMejoras.\nMás rápido.");
    // Declining leaves the package unrequested: only the manifest was fetched, and nothing was
    // written to the download folder.
    EXPECT_EQ(server.requests(), std::vector<std::string>{"/launcher/update.json"});
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(files_in(folder.path / "downloads").empty());
}

TEST_F(SelfUpdate, NoNewerVersionAndServerFaultsNeverPrompt) {
    struct Case {
        const char* what;
        Route manifest;
        std::vector<std::string> err;
    } cases[] = {
        {"same version", {.body = R"({"version":"1.4.0","url":"https://h/p","signature":"x"})"}, {}},
        {"older version", {.body = R"({"name":"1.3.2"})"}, {}},
        {"no update (204)", {.status = 204, .body = ""}, {}},
        {"not found", {.status = 404, .body = "no"}, {"Sin actualización: the update manifest answered 404 Not Found"}},
        {"bad date",
         {.body = R"({"version":"9.0.0","pub_date":"ayer"})"},
         {"Sin actualización: the update manifest's `pub_date` is not a date-time: ayer"}},
        {"clear-text package",
         {.body = R"({"version":"9.0.0","url":"http://h/p.deb","signature":"eA=="})"},
         {"Sin actualización: the update package address is not https: http://h/p.deb"}},
    };
    // Each case replaces the manifest route; only real faults print a line, while no newer version
    // or a 204 stays silent.
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // prompts is not cleared between cases, so a prompt in any case also fails the cases after
        // it.
        capture.clear();
        server.route("/launcher/update.json", c.manifest);
        update::run_update_check(settings, ui);
        EXPECT_TRUE(prompts.empty());
        EXPECT_EQ(capture.err_lines(), c.err);
        EXPECT_TRUE(capture.out_lines().empty());
    }

    capture.clear();
    // Port 1 on the loopback address is expected to refuse the connection; only the prefix is
    // checked because the reason text comes from the system.
    settings.manifest_url = "https://127.0.0.1:1/launcher/update.json";
    update::run_update_check(settings, ui);
    ASSERT_EQ(capture.err_lines().size(), 1u);
    EXPECT_TRUE(capture.err_lines()[0].starts_with("Sin actualización: ")) << capture.err_lines()[0];
    EXPECT_TRUE(prompts.empty());
}

TEST_F(SelfUpdate, YesHandsTheVerifiedPackageToTheDesktop) {
    offer("1.5.0", package_bytes);
    // answer is true by default, so the package is downloaded and handed over.
    update::run_update_check(settings, ui);
    // The downloaded file is named after the last part of the package URL.
    fs::path package = folder.path / "downloads" / "quorvel-launcher_1.5.0_amd64.deb";
    EXPECT_EQ(opened, std::vector<fs::path>{package});
    EXPECT_EQ(opened_elevated, std::vector<bool>{false});
    EXPECT_EQ(read_text(package), package_bytes);
    EXPECT_EQ(files_in(folder.path / "downloads"), std::vector<std::string>{"quorvel-launcher_1.5.0_amd64.deb"});
    EXPECT_TRUE(capture.lines().empty());
    // end_program is not called for a package install.
    EXPECT_EQ(ended, 0);
}

TEST_F(SelfUpdate, TheOffersElevationReachesTheInstaller) {
    for (bool elevated : {true, false}) {
        SCOPED_TRACE(elevated ? "with_elevated_task true" : "with_elevated_task false");
        opened_elevated.clear();
        // offer routes the manifest again on each pass, with the flag set to that pass's value.
        offer("1.5.0", package_bytes, {}, elevated);
        update::run_update_check(settings, ui);
        EXPECT_EQ(opened_elevated, std::vector<bool>{elevated});
    }
}

TEST_F(SelfUpdate, APackageThatDoesNotVerifyIsDeletedAndNeverOpened) {
    MinisignKey other(folder.path / "other");
    write_text(folder.path / "other-signed", package_bytes);
    std::string other_signature = other.sign(folder.path / "other-signed");
    auto other_key = update::read_public_key(other.public_text());
    auto our_key = update::read_public_key(key.public_text());
    ASSERT_TRUE(other_key && our_key);

    std::string flipped = package_bytes;
    // Flips bit 0x20 of the fourth byte; the signature covers these bytes while the server serves
    // the original ones.
    flipped[3] ^= 0x20;
    struct Case {
        const char* what;
        std::string signed_bytes;
        std::optional<std::string> signature;
        Route package;
        std::string err;
    } cases[] = {
        {"one flipped byte", flipped, {}, {.body = package_bytes}, "bad signature"},
        {"another key",
         package_bytes,
         other_signature,
         {.body = package_bytes},
         "wrong key id: the package was signed with key " + update::key_id_text(other_key->key_id) +
             ", the launcher trusts key " + update::key_id_text(our_key->key_id)},
        {"not found", package_bytes, {}, {.status = 404, .body = "no"}, "download failed: 404 Not Found"},
        {"broken off", package_bytes, {}, {.body = package_bytes, .announced_length = 5000}, "download failed: "},
    };
    // In the "broken off" case the announced length of 5000 exceeds the 32 bytes sent, so the body
    // ends early; only the "download failed: " prefix is checked there because the rest comes from
    // the transfer layer.
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        capture.clear();
        opened.clear();
        offer("1.5.0", c.signed_bytes, c.signature);
        // Set here because the case initializers leave content_type out.
        c.package.content_type = "application/octet-stream";
        server.route("/dl/quorvel-launcher_1.5.0_amd64.deb", c.package);
        update::run_update_check(settings, ui);
        EXPECT_TRUE(opened.empty());
        ASSERT_EQ(capture.err_lines().size(), 1u);
        EXPECT_TRUE(capture.err_lines()[0].starts_with("Actualización no instalada: " + c.err))
            << capture.err_lines()[0];
        // Each failure removes the partial or refused download, leaving the folder empty.
        EXPECT_TRUE(files_in(folder.path / "downloads").empty());
    }
}

TEST_F(SelfUpdate, TheTrustedCommentIsCoveredByTheSignature) {
    write_text(folder.path / "signed" / "p", package_bytes);
    std::string text = key.sign(folder.path / "signed" / "p");
    // 18 is the length of "\ntrusted comment: ", so `at` is the first character of the comment's
    // text.
    auto at = text.find("\ntrusted comment: ") + 18;
    text.insert(at, "x");
    offer("1.5.0", package_bytes, text);
    update::run_update_check(settings, ui);
    EXPECT_TRUE(opened.empty());
    // The package signature still holds, so only the global signature over the changed comment
    // fails, and that is reported before the named version is looked at.
    EXPECT_EQ(capture.err_lines(), std::vector<std::string>{"Actualización no instalada: bad trusted comment"});
}

// A copy of the stand-in program marked as an AppImage (an ELF file with "AI" 2 at offset 8).
std::string app_image_bytes() {
    std::string bytes = read_text(QUORVEL_APP_IMAGE_STAND_IN);
    // Overwrites the three bytes at offset 8 of the copied header.
    bytes.replace(8, 3, std::string("AI\x02", 3));
    return bytes;
}

TEST_F(SelfUpdate, AnAppImageIsReplacedInPlaceAndTheNewOneStarted) {
    fs::path image = folder.path / "apps" / "Quorvel_Launcher.AppImage";
    write_text(image, "old launcher");
    fs::path started = folder.path / "started.txt";
    ScopedEnvironment environment;
    environment.set("QUORVEL_TEST_STARTED_FILE", started.string());
    const std::string new_version = app_image_bytes();
    offer("1.5.0", new_version);
    // Serves the AppImage bytes in place of the package_bytes that offer routed.
    server.route("/dl/quorvel-launcher_1.5.0_amd64.deb",
                 {.body = new_version, .content_type = "application/octet-stream"});
    // With a running image the launcher counts as run from an AppImage, so the download replaces
    // that file instead of being opened.
    settings.running_image = image;
    // A variable the launcher set for itself (as it does for its web view) is not the user's: the
    // restarted launcher must not take it for theirs, nor pass it to the game.
    platform::set_launcher_only_variable("QUORVEL_TEST_LAUNCHER_ONLY", "1");

    update::run_update_check(settings, ui);
    // Any line at all fails the test; the first error line is shown.
    EXPECT_TRUE(capture.lines().empty()) << capture.err_lines().at(0);
    EXPECT_EQ(read_text(image), new_version);
    struct stat info{};
    ASSERT_EQ(::stat(image.c_str(), &info), 0);
    // The replaced file is left readable and executable by all and writable only by its owner.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    // The new image runs as another process, so the test waits for its record: the image path,
    // then the line saying the launcher's own variable was not seen.
    ASSERT_TRUE(eventually([&] {
        return read_text(started) == image.string() + "\ndoes not see the launcher's own variable\n";
    })) << read_text(started);
    // The old launcher is ended exactly once, and nothing is handed to the desktop.
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(opened.empty());
    // The private folder the download lived in is gone with it.
    EXPECT_EQ(files_in(image.parent_path()), std::vector<std::string>{"Quorvel_Launcher.AppImage"});
}

TEST_F(SelfUpdate, AnAppImageStaysWhenThePackageIsNotOneItMayBecome) {
    fs::path image = folder.path / "apps" / "Quorvel_Launcher.AppImage";
    struct Case {
        const char* what;
        std::string served;
        std::string signature;
        std::string err;
    } cases[] = {
        {"does not verify", app_image_bytes(), signed_text("something else", "1.5.0"), "bad signature"},
        // A signed .deb under the plain key: fine for a launcher installed from it, never for this one.
        {"a Debian package", package_bytes, signed_text(package_bytes, "1.5.0"),
         "the package for linux-x86_64 is not an AppImage, and a launcher run as an AppImage is only replaced by one"},
        {"an ELF program that is no AppImage", read_text(QUORVEL_APP_IMAGE_STAND_IN),
         signed_text(read_text(QUORVEL_APP_IMAGE_STAND_IN), "1.5.0"),
         "the package for linux-x86_64 is not an AppImage, and a launcher run as an AppImage is only replaced by one"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        capture.clear();
        // Reset on each pass, so every case starts from the same old image.
        write_text(image, "old");
        offer("1.5.0", c.served, c.signature);
        server.route("/dl/quorvel-launcher_1.5.0_amd64.deb",
                     {.body = c.served, .content_type = "application/octet-stream"});
        settings.running_image = image;
        update::run_update_check(settings, ui);
        // The old image, the end count and the folder stay as they were, and one line gives the
        // reason.
        EXPECT_EQ(read_text(image), "old");
        EXPECT_EQ(ended, 0);
        EXPECT_EQ(files_in(image.parent_path()), std::vector<std::string>{"Quorvel_Launcher.AppImage"});
        EXPECT_EQ(capture.err_lines(), std::vector<std::string>{"Actualización no instalada: " + c.err});
    }
}

// Every child of an AppImage inherits APPIMAGE and APPDIR: a launcher installed from the .deb and
// started from some AppImage program must never take that program's file for its own.
TEST_F(SelfUpdate, AnInheritedAppImageVariableLeavesThatProgramAlone) {
    fs::path other = folder.path / "apps" / "Editor.AppImage";
    write_text(other, "another program");
    fs::create_directories(folder.path / "mount");
    ScopedEnvironment environment;
    environment.set("APPIMAGE", other.string());
    environment.set("APPDIR", (folder.path / "mount").string());

    // With both variables set but this test binary outside the mount folder, this build's settings
    // must name no running image.
    auto built = update::update_settings_of_this_build();
    EXPECT_FALSE(built.running_image);
    settings.running_image = built.running_image;
    offer("1.5.0", package_bytes);
    update::run_update_check(settings, ui);
    EXPECT_EQ(read_text(other), "another program");
    EXPECT_EQ(files_in(other.parent_path()), std::vector<std::string>{"Editor.AppImage"});
    // With no running image the package is downloaded and opened as for a package install, and the
    // other AppImage is left as it was.
    EXPECT_EQ(opened, std::vector<fs::path>{folder.path / "downloads" / "quorvel-launcher_1.5.0_amd64.deb"});
    EXPECT_TRUE(capture.lines().empty());
}

TEST(RunningAppImage, CountsOnlyForTheProgramInsideTheAppImage) {
    TemporaryFolder place;
    const fs::path image = place.path / "Launcher.AppImage";
    write_text(image, "image");
    fs::create_directories(place.path / "mount" / "usr" / "bin");
    fs::create_symlink(image, place.path / "link.AppImage");
    const fs::path inside = place.path / "mount" / "usr" / "bin" / "quorvel-launcher";
    const std::string mount = (place.path / "mount").string();
    const std::string image_text = image.string();
    const std::string link_text = (place.path / "link.AppImage").string();
    const std::string folder_text = place.path.string();
    struct Case {
        const char* what;
        const char* appimage;
        const char* appdir;
        fs::path executable;
        bool is_app_image;
    } cases[] = {
        {"run from its contents", image_text.c_str(), mount.c_str(), inside, true},
        {"no APPDIR", image_text.c_str(), nullptr, inside, false},
        {"no APPIMAGE", nullptr, mount.c_str(), inside, false},
        {"run from elsewhere (inherited)", image_text.c_str(), mount.c_str(), "/usr/bin/quorvel-launcher", false},
        {"APPIMAGE a folder", folder_text.c_str(), mount.c_str(), inside, false},
        {"APPIMAGE a link", link_text.c_str(), mount.c_str(), inside, false},
        {"APPIMAGE missing", "/nonexistent/x.AppImage", mount.c_str(), inside, false},
        {"APPIMAGE relative", "Launcher.AppImage", mount.c_str(), inside, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Among these cases only the first counts: APPIMAGE an existing regular file named by an
        // absolute path, and the executable under the APPDIR folder.
        auto found = platform::app_image_of(c.appimage, c.appdir, c.executable);
        EXPECT_EQ(found.has_value(), c.is_app_image);
        if (found && c.is_app_image) {
            // The result is the image path itself.
            EXPECT_EQ(*found, image);
        }
    }
}

// The manifest names one entry per kind of package; the launcher takes its own kind's first.
TEST_F(SelfUpdate, TheEntryForThisKindOfInstallIsTakenFirst) {
    const std::string appimage = app_image_bytes();
    server.route("/dl/launcher.deb", {.body = package_bytes, .content_type = "application/octet-stream"});
    server.route("/dl/launcher.AppImage", {.body = appimage, .content_type = "application/octet-stream"});
    auto entry = [&](const std::string& path, const std::string& bytes, const std::string& manifest_key) {
        return json{{"url", server.base_url() + path},
                    {"signature", base64::encode(signed_text(bytes, "1.5.0", manifest_key))}};
    };
    // nlohmann::json objects keep their keys sorted, so the plain linux-x86_64 entry comes first
    // in the manifest; the .deb entry must still win for a launcher with no running image.
    json platforms = {{"linux-x86_64-appimage", entry("/dl/launcher.AppImage", appimage, "linux-x86_64-appimage")},
                      {"linux-x86_64-deb", entry("/dl/launcher.deb", package_bytes, "linux-x86_64-deb")},
                      {"linux-x86_64", entry("/dl/launcher.AppImage", appimage, "linux-x86_64")}};
    server.route("/launcher/update.json", {.body = json{{"version", "1.5.0"}, {"platforms", platforms}}.dump()});

    update::run_update_check(settings, ui);
    // The .deb download is named after its URL, launcher.deb.
    EXPECT_EQ(opened, std::vector<fs::path>{folder.path / "downloads" / "launcher.deb"});
    EXPECT_EQ(read_text(folder.path / "downloads" / "launcher.deb"), package_bytes);
    EXPECT_TRUE(capture.lines().empty());

    // With no entry for a .deb nor the plain key, nothing is offered, and the line says what was wanted.
    platforms.erase("linux-x86_64-deb");
    // Only the AppImage entry is left, which a package install never takes.
    platforms.erase("linux-x86_64");
    server.route("/launcher/update.json", {.body = json{{"version", "1.5.0"}, {"platforms", platforms}}.dump()});
    prompts.clear();
    update::run_update_check(settings, ui);
    EXPECT_TRUE(prompts.empty());
    // The line lists the keys looked for, in the order they are tried.
    EXPECT_EQ(capture.err_lines(), std::vector<std::string>{"Sin actualización: the update manifest has no package for "
                                                            "linux-x86_64-deb or linux-x86_64"});
}

// A verified signature vouches for the bytes; the trusted comment says which version and entry
// they were signed as, so an old signed package cannot be offered as new, nor one kind as another.
TEST_F(SelfUpdate, APackageSignedAsAnotherVersionOrEntryIsRefused) {
    struct Case {
        const char* what;
        std::string trusted;
        std::string err;
    } cases[] = {
        {"the maker's old release replayed as 9.0.0",
         "timestamp:1 file:quorvel-launcher_1.0.0_amd64.deb version:1.0.0 platform:linux-x86_64",
         "the signature does not name version 9.0.0"},
        {"signed before versions were named", "timestamp:1 file:quorvel-launcher_1.0.0_amd64.deb",
         "the signature does not name version 9.0.0"},
        {"a version that only starts the same", "version:9.0.0-rc.1\tplatform:linux-x86_64",
         "the signature does not name version 9.0.0"},
        {"signed for another entry", "version:9.0.0\tplatform:linux-x86_64-appimage",
         "the signature does not name platform linux-x86_64"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        capture.clear();
        opened.clear();
        write_text(folder.path / "signed" / "package", package_bytes);
        // Each signature is good over the bytes, so only the trusted comment's fields decide: the
        // version must match whole, so 9.0.0-rc.1 does not count, and the platform must be the
        // entry's key.
        offer("9.0.0", package_bytes, key.sign(folder.path / "signed" / "package", false, c.trusted));
        update::run_update_check(settings, ui);
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(capture.err_lines(), std::vector<std::string>{"Actualización no instalada: " + c.err});
        EXPECT_TRUE(files_in(folder.path / "downloads").empty());
    }
    // Both named, blank- or tab-separated: installed.
    for (const char* trusted : {"version:9.0.0 platform:linux-x86_64", "x:1\tversion:9.0.0\t platform:linux-x86_64"}) {
        SCOPED_TRACE(trusted);
        capture.clear();
        opened.clear();
        // Reuses the package file written in the first loop; the fields may be separated by
        // blanks, tabs or both.
        offer("9.0.0", package_bytes, key.sign(folder.path / "signed" / "package", false, trusted));
        update::run_update_check(settings, ui);
        // Exactly one package is opened per pass, and no line is printed.
        EXPECT_EQ(opened.size(), 1u);
        EXPECT_TRUE(capture.lines().empty());
    }
}

// Only this user can reach the download, from its first byte until the installer has it.
TEST_F(SelfUpdate, TheDownloadLivesInAPrivateFolderAndIsNeverReachedThroughALink) {
    fs::create_directories(folder.path / "downloads");
    // Mode 0777 on a folder the launcher did not make, so the test can see it narrowed.
    fs::permissions(folder.path / "downloads", fs::perms::all);  // left wide open by something else
    offer("1.5.0", package_bytes);
    update::run_update_check(settings, ui);
    struct stat info{};
    ASSERT_EQ(::stat((folder.path / "downloads").c_str(), &info), 0);
    // The folder is narrowed to its owner, 0700, and the download is 0600.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat((folder.path / "downloads" / "quorvel-launcher_1.5.0_amd64.deb").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(opened.size(), 1u);

    // A folder planted as a link to somewhere else is refused and nothing lands there.
    fs::remove_all(folder.path / "downloads");
    fs::create_directories(folder.path / "elsewhere");
    // The downloads name now points to another folder.
    fs::create_directory_symlink(folder.path / "elsewhere", folder.path / "downloads");
    opened.clear();
    update::run_update_check(settings, ui);
    EXPECT_TRUE(opened.empty());
    // Nothing is written through the link.
    EXPECT_TRUE(files_in(folder.path / "elsewhere").empty());
    ASSERT_EQ(capture.err_lines().size(), 1u);
    EXPECT_EQ(capture.err_lines()[0], "Actualización no instalada: download failed: the folder " +
                                          (folder.path / "downloads").string() + " is a link or not a folder");
}

// Someone who swaps the file while it downloads never gets theirs installed: what is verified is
// the open file, and what is installed is that same file or nothing.
TEST_F(SelfUpdate, AFileSwappedAfterItWasCreatedIsNeverTheOneInstalled) {
    fs::path image = folder.path / "apps" / "Quorvel_Launcher.AppImage";
    write_text(image, "old");
    const std::string good = app_image_bytes();
    std::string evil = good;
    // The planted file differs from the good one only in its last four bytes.
    evil.replace(good.size() - 4, 4, "EVIL");
    offer("1.5.0", good);
    server.route("/dl/quorvel-launcher_1.5.0_amd64.deb",
                 {.body = good, .content_type = "application/octet-stream", .before_answer = [&] {
                      for (auto& entry : fs::directory_iterator(image.parent_path())) {
                          // Only folders whose names start like the update's own folder are
                          // planted in.
                          if (!entry.path().filename().string().starts_with(".Quorvel_Launcher.AppImage.update-"))
                              continue;
                          write_text(entry.path() / "planted", evil);
                          // rename swaps the folder entry, not the file the launcher holds open,
                          // so the verified bytes are still the good ones; the install then finds
                          // the name no longer leads to that file and refuses.
                          fs::rename(entry.path() / "planted", entry.path() / "Quorvel_Launcher.AppImage");
                      }
                  }});
    settings.running_image = image;
    update::run_update_check(settings, ui);
    // The old image stays and the launcher is not ended.
    EXPECT_EQ(read_text(image), "old");
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(capture.err_lines(), std::vector<std::string>{"Actualización no instalada: the downloaded file was "
                                                            "replaced before it could be installed"});
}

TEST_F(SelfUpdate, APackageTooBigOrTooSlowEndsWithALineThatSaysSo) {
    // 16 bytes is half of package_bytes, so both a declared and an undeclared length must be cut
    // off.
    settings.max_package_bytes = 16;
    struct Case {
        const char* what;
        Route package;
        std::string err;
    } cases[] = {
        {"announced too big", {.body = package_bytes}, "download failed: the package is larger than 16 bytes"},
        {"too big, length unannounced",
         {.body = package_bytes, .chunked = true},
         "download failed: the package is larger than 16 bytes"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        capture.clear();
        offer("1.5.0", package_bytes);
        c.package.content_type = "application/octet-stream";
        server.route("/dl/quorvel-launcher_1.5.0_amd64.deb", c.package);
        update::run_update_check(settings, ui);
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(capture.err_lines(), std::vector<std::string>{"Actualización no instalada: " + c.err});
        // As with the other failures, the partial download is removed.
        EXPECT_TRUE(files_in(folder.path / "downloads").empty());
    }

    // Two bytes a second never looks like a stall, but is far under the minimum rate.
    settings.max_package_bytes = update::max_update_package_bytes;
    capture.clear();
    offer("1.5.0", package_bytes);
    // With the two-second window set in SetUp the required rate is 1 KiB/s; at two bytes a second
    // the 4096 bytes would take 2048 seconds, so the first window already falls short.
    server.route("/dl/quorvel-launcher_1.5.0_amd64.deb", {.body = std::string(4096, 'x'),
                                                          .content_type = "application/octet-stream",
                                                          .pace = std::chrono::milliseconds(500)});
    update::run_update_check(settings, ui);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(capture.err_lines(), std::vector<std::string>{"Actualización no instalada: download failed: the "
                                                            "download was slower than 1 KiB/s for 2 seconds"});
    EXPECT_TRUE(files_in(folder.path / "downloads").empty());
}

// The desktop's own default-handler lookup, with a handler that records what it was given.
TEST(DesktopHandler, ADebianPackageGoesToTheHandlerOfItsType) {
    TemporaryFolder home;
    fs::path record = home.path / "opened.txt";
    fs::path recorder = home.path / "record.sh";
    // A script that appends its first argument to the record file, one line per call.
    write_text(recorder, "#!/bin/sh\necho \"$1\" >> '" + record.string() + "'\n");
    // owner_all makes the script executable by its owner, so the desktop entry can run it.
    fs::permissions(recorder, fs::perms::owner_all);
    // A desktop entry under the data home that claims the Debian package type and passes the file
    // as %f.
    write_text(home.path / "data" / "applications" / "record-package.desktop",
               "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.string() +
                   " %f\nMimeType=application/vnd.debian.binary-package;\n");
    // mimeapps.list under the config home makes that entry the default for the type.
    write_text(home.path / "config" / "mimeapps.list",
               "[Default Applications]\napplication/vnd.debian.binary-package=record-package.desktop\n");
    // By the XDG base directory rules, lookups for desktop entries and mimeapps.list begin in
    // these folders, so the test's entries come before the system's.
    setenv("XDG_DATA_HOME", (home.path / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path / "config").c_str(), 1);
    fs::path package = home.path / "quorvel-launcher_1.5.0_amd64.deb";
    write_text(package, "!<arch>\n");

    auto opened = platform::open_with_default_handler(package);
    ASSERT_TRUE(opened) << opened.error().text;
    // The handler runs as another process, so the test waits for the record to hold the package
    // path.
    EXPECT_TRUE(eventually([&] { return read_text(record) == package.string() + "\n"; })) << read_text(record);
}

}  // namespace
}  // namespace quorvel::test
