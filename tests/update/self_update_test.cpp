#include "update/self_update.hpp"

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "minisign_tool.hpp"
#include "platform/self_update.hpp"
#include "support/console_capture.hpp"
#include "support/https_server.hpp"
#include "support/trusted_client.hpp"

namespace quorvel::test {
namespace {

using nlohmann::json;

// Polls for something another process does; a guard against hanging, not a measurement.
template <class Check>
bool eventually(Check check) {
    for (int i = 0; i < 200; ++i) {
        if (check()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return check();
}

std::vector<std::string> files_in(const fs::path& folder) {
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
    bool answer = true;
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
    const std::string package_bytes = std::string("!<arch>\ndebian-binary\0\x01\x02 package", 32);

    void SetUp() override {
        trust_test_ca();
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

    /// Serves `bytes` as the package and a manifest for `version` whose signature is `signature`
    /// (by default a good one over `bytes`).
    void offer(const std::string& version, const std::string& bytes, std::optional<std::string> signature = {},
               std::optional<bool> with_elevated_task = {}) {
        write_text(folder.path / "signed" / "quorvel-launcher_1.5.0_amd64.deb", bytes);
        std::string text =
            signature ? *signature : key.sign(folder.path / "signed" / "quorvel-launcher_1.5.0_amd64.deb");
        server.route("/dl/quorvel-launcher_1.5.0_amd64.deb",
                     {.status = 200, .body = package_bytes, .content_type = "application/octet-stream"});
        json manifest = {{"version", version},
                         {"notes", "Mejoras.\nMás rápido."},
                         {"pub_date", "2026-12-01T10:00:00Z"},
                         {"platforms",
                          {{"linux-x86_64",
                            {{"url", server.base_url() + "/dl/quorvel-launcher_1.5.0_amd64.deb"},
                             {"signature", base64::encode(text)}}}}}};
        if (with_elevated_task) manifest["platforms"]["linux-x86_64"]["with_elevated_task"] = *with_elevated_task;
        server.route("/launcher/update.json", {.status = 200, .body = manifest.dump()});
    }
};

TEST_F(SelfUpdate, ABuildWithoutAKeyNeverAsksTheServer) {
    settings.public_key_base64 = "";
    offer("1.5.0", package_bytes);
    ASSERT_TRUE(update::update_check_disabled_reason(settings));
    EXPECT_EQ(*update::update_check_disabled_reason(settings),
              "Sin actualización: this build has no updater public key, so no update is checked for");
    update::run_update_check(settings, ui);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(prompts.empty());

    settings.public_key_base64 = key.public_base64();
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
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        capture.clear();
        server.route("/launcher/update.json", c.manifest);
        update::run_update_check(settings, ui);
        EXPECT_TRUE(prompts.empty());
        EXPECT_EQ(capture.err_lines(), c.err);
        EXPECT_TRUE(capture.out_lines().empty());
    }

    capture.clear();
    settings.manifest_url = "https://127.0.0.1:1/launcher/update.json";
    update::run_update_check(settings, ui);
    ASSERT_EQ(capture.err_lines().size(), 1u);
    EXPECT_TRUE(capture.err_lines()[0].starts_with("Sin actualización: ")) << capture.err_lines()[0];
    EXPECT_TRUE(prompts.empty());
}

TEST_F(SelfUpdate, YesHandsTheVerifiedPackageToTheDesktop) {
    offer("1.5.0", package_bytes);
    update::run_update_check(settings, ui);
    fs::path package = folder.path / "downloads" / "quorvel-launcher_1.5.0_amd64.deb";
    EXPECT_EQ(opened, std::vector<fs::path>{package});
    EXPECT_EQ(opened_elevated, std::vector<bool>{false});
    EXPECT_EQ(read_text(package), package_bytes);
    EXPECT_EQ(files_in(folder.path / "downloads"), std::vector<std::string>{"quorvel-launcher_1.5.0_amd64.deb"});
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(ended, 0);
}

TEST_F(SelfUpdate, TheOffersElevationReachesTheInstaller) {
    for (bool elevated : {true, false}) {
        SCOPED_TRACE(elevated ? "with_elevated_task true" : "with_elevated_task false");
        opened_elevated.clear();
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
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        capture.clear();
        opened.clear();
        offer("1.5.0", c.signed_bytes, c.signature);
        c.package.content_type = "application/octet-stream";
        server.route("/dl/quorvel-launcher_1.5.0_amd64.deb", c.package);
        update::run_update_check(settings, ui);
        EXPECT_TRUE(opened.empty());
        ASSERT_EQ(capture.err_lines().size(), 1u);
        EXPECT_TRUE(capture.err_lines()[0].starts_with("Actualización no instalada: " + c.err))
            << capture.err_lines()[0];
        EXPECT_TRUE(files_in(folder.path / "downloads").empty());
    }
}

TEST_F(SelfUpdate, TheTrustedCommentIsCoveredByTheSignature) {
    write_text(folder.path / "signed" / "p", package_bytes);
    std::string text = key.sign(folder.path / "signed" / "p");
    auto at = text.find("\ntrusted comment: ") + 18;
    text.insert(at, "x");
    offer("1.5.0", package_bytes, text);
    update::run_update_check(settings, ui);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(capture.err_lines(), std::vector<std::string>{"Actualización no instalada: bad trusted comment"});
}

TEST_F(SelfUpdate, AnAppImageIsReplacedInPlaceAndTheNewOneStarted) {
    fs::path image = folder.path / "apps" / "Quorvel_Launcher.AppImage";
    write_text(image, "#!/bin/sh\nexit 3\n");
    fs::permissions(image, fs::perms::owner_all);
    fs::path started = folder.path / "started.txt";
    std::string new_version = "#!/bin/sh\necho \"$0\" > '" + started.string() + "'\n";
    offer("1.5.0", new_version);
    server.route("/dl/quorvel-launcher_1.5.0_amd64.deb",
                 {.body = new_version, .content_type = "application/octet-stream"});
    settings.running_image = image;

    update::run_update_check(settings, ui);
    EXPECT_TRUE(capture.lines().empty()) << capture.err_lines().size();
    EXPECT_EQ(read_text(image), new_version);
    struct stat info{};
    ASSERT_EQ(::stat(image.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    ASSERT_TRUE(eventually([&] { return read_text(started) == image.string() + "\n"; })) << read_text(started);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(files_in(image.parent_path()), std::vector<std::string>{"Quorvel_Launcher.AppImage"});
}

TEST_F(SelfUpdate, AnAppImageStaysWhenThePackageDoesNotVerify) {
    fs::path image = folder.path / "apps" / "Quorvel_Launcher.AppImage";
    write_text(image, "old");
    offer("1.5.0", "something else");
    settings.running_image = image;
    update::run_update_check(settings, ui);
    EXPECT_EQ(read_text(image), "old");
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(files_in(image.parent_path()), std::vector<std::string>{"Quorvel_Launcher.AppImage"});
    EXPECT_EQ(capture.err_lines(), std::vector<std::string>{"Actualización no instalada: bad signature"});
}

// The desktop's own default-handler lookup, with a handler that records what it was given.
TEST(DesktopHandler, ADebianPackageGoesToTheHandlerOfItsType) {
    TemporaryFolder home;
    fs::path record = home.path / "opened.txt";
    fs::path recorder = home.path / "record.sh";
    write_text(recorder, "#!/bin/sh\necho \"$1\" >> '" + record.string() + "'\n");
    fs::permissions(recorder, fs::perms::owner_all);
    write_text(home.path / "data" / "applications" / "record-package.desktop",
               "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.string() +
                   " %f\nMimeType=application/vnd.debian.binary-package;\n");
    write_text(home.path / "config" / "mimeapps.list",
               "[Default Applications]\napplication/vnd.debian.binary-package=record-package.desktop\n");
    setenv("XDG_DATA_HOME", (home.path / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path / "config").c_str(), 1);
    fs::path package = home.path / "quorvel-launcher_1.5.0_amd64.deb";
    write_text(package, "!<arch>\n");

    auto opened = platform::open_with_default_handler(package);
    ASSERT_TRUE(opened) << opened.error().text;
    EXPECT_TRUE(eventually([&] { return read_text(record) == package.string() + "\n"; })) << read_text(record);
}

}  // namespace
}  // namespace quorvel::test
