/*
 * Tests signing launcher updates. Keys from the tool's keygen and from the minisign command line
 * are checked against each other in both directions, the update manifest is written and refused,
 * and sign_update is run over .deb, AppImage and Windows packages made by the fixtures. The
 * minisign program is driven through the shell with run and run_capturing, and quoted
 * single-quotes paths because the fixture's package name holds a space. The Signing fixture writes
 * one package per test, and sign_with signs it with a secret key file read back from disk, so a
 * test can mix key sources.
 */
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>

#include "base/base64.hpp"
#include "keygen.hpp"
#include "package_fixtures.hpp"
#include "secret_key.hpp"
#include "sign_update.hpp"
#include "site_fixture.hpp"
#include "update/minisign.hpp"

namespace quorvel::test {
namespace {

/// Runs a command line in the shell with its output discarded; gives its exit status.
int run(const std::string& command) {
    int status = std::system((command + " >/dev/null 2>&1").c_str());
    // A command killed by a signal has no exit status and gives -1, so it never compares equal to
    // 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Runs a command line in the shell; gives its exit status and what it wrote to standard output.
std::pair<int, std::string> run_capturing(const std::string& command) {
    std::string output;
    // Standard error is folded into the pipe, so the text the tests search holds minisign's
    // messages whichever stream carries them.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, output};
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string quoted(const fs::path& path) {
    // Single quotes make the shell take the whole path, spaces and all, as one word.
    std::string text(1, '\'');
    text += path.string();
    text += '\'';
    return text;
}

class Signing : public ::testing::Test {
protected:
    void SetUp() override {
        package = temp.path / "Quorvel Launcher_1.5.0_amd64.AppImage";
        // 300000 bytes of p and a three-byte tail; the tamper test rewrites only the tail, so the
        // file keeps its length and differs in three bytes.
        write_bytes(package, std::string(300000, 'p') + "end");
    }

    update::Signature sign_with(const fs::path& secret_file) {
        // The key is parsed from the file's bytes, so a key written by keygen and one written by
        // minisign take the same path.
        auto key = site::read_secret_key(read_bytes(secret_file));
        EXPECT_TRUE(key) << key.error().text;
        // The third argument is the trusted comment text; a fixed one serves here, since these
        // callers only check that the signature verifies.
        auto signature = site::sign_file(*key, package, "timestamp:1\tfile:package\thashed");
        EXPECT_TRUE(signature) << signature.error().text;
        return *signature;
    }

    TempFolder temp;
    fs::path package;
};

TEST_F(Signing, OurSignatureIsVerifiedByMinisignAndATamperedPackageIsNot) {
    const fs::path secret = temp.path / "q.key", pub = temp.path / "q.pub", sig = temp.path / "q.minisig";
    // false: keygen may not replace existing files, as KeygenNeverReplacesAKeyUnlessForced checks.
    ASSERT_TRUE(site::keygen(secret, pub, false));
    write_bytes(sig, update::write_signature(sign_with(secret), "signature from quorvel-site secret key"));

    // minisign exits 0 only when the signature matches; once the tail becomes END it must fail.
    EXPECT_EQ(run("minisign -V -m " + quoted(package) + " -p " + quoted(pub) + " -x " + quoted(sig)), 0);
    write_bytes(package, std::string(300000, 'p') + "END");
    EXPECT_NE(run("minisign -V -m " + quoted(package) + " -p " + quoted(pub) + " -x " + quoted(sig)), 0);
}

TEST_F(Signing, MinisignsKeysAndSignaturesWorkHereAndOurKeySignsWithMinisign) {
    const fs::path secret = temp.path / "m.key", pub = temp.path / "m.pub", sig = temp.path / "m.minisig";
    // -W makes a key without a password, so the minisign -S that follows runs without a prompt.
    ASSERT_EQ(run("minisign -G -W -s " + quoted(secret) + " -p " + quoted(pub)), 0);
    ASSERT_EQ(run("minisign -S -s " + quoted(secret) + " -m " + quoted(package) + " -x " + quoted(sig)), 0);

    auto public_key = update::read_public_key(read_bytes(pub));
    ASSERT_TRUE(public_key) << public_key.error().text;
    auto minisign_signature = update::read_signature(read_bytes(sig));
    ASSERT_TRUE(minisign_signature) << minisign_signature.error().text;
    EXPECT_TRUE(update::verify_file(*public_key, *minisign_signature, package));

    // minisign's secret key signs here, and our secret key signs with minisign.
    auto ours = sign_with(secret);
    EXPECT_TRUE(update::verify_file(*public_key, ours, package));
    const fs::path our_secret = temp.path / "q.key", our_pub = temp.path / "q.pub", our_sig = temp.path / "q.minisig";
    // The other direction: a key made by keygen is given to minisign -S, and its signature is read
    // back and verified here.
    ASSERT_TRUE(site::keygen(our_secret, our_pub, false));
    ASSERT_EQ(run("minisign -S -s " + quoted(our_secret) + " -m " + quoted(package) + " -x " + quoted(our_sig)), 0);
    auto our_key = update::read_public_key(read_bytes(our_pub));
    auto by_minisign = update::read_signature(read_bytes(our_sig));
    ASSERT_TRUE(our_key && by_minisign);
    EXPECT_TRUE(update::verify_file(*our_key, *by_minisign, package));
}

TEST_F(Signing, KeygenNeverReplacesAKeyUnlessForced) {
    const fs::path secret = temp.path / "q.key", pub = temp.path / "q.pub";
    ASSERT_TRUE(site::keygen(secret, pub, false));
    const std::string first = read_bytes(secret);
    // A second call without force fails and must leave the first key's bytes as they were.
    EXPECT_FALSE(site::keygen(secret, pub, false));
    EXPECT_EQ(read_bytes(secret), first);
    // Only the owner may read or write the secret key, that is 0600; masking with perms::all drops
    // other bits such as set-id.
    EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(site::keygen(secret, pub, true));
    // Forced, keygen writes a new key, so the bytes change.
    EXPECT_NE(read_bytes(secret), first);
}

TEST_F(Signing, TheManifestCarriesEachPlatformsSignedEntryForOneVersion) {
    const fs::path manifest = temp.path / "launcher" / "update.json";
    // Every entry shares its notes, date and signature text; only the version, platform and url
    // vary.
    auto entry = [](std::string version, std::string platform, std::string url) {
        return site::UpdateEntry{std::move(version),  "Notas",        "2025-03-01T12:00:00Z",
                                 std::move(platform), std::move(url), "untrusted comment: x\nsig\n"};
    };
    ASSERT_TRUE(site::write_manifest(manifest, entry("1.5.0", "linux-x86_64", "https://h/l.AppImage")));
    // Same version: the Windows entry joins the Linux one in one manifest.
    ASSERT_TRUE(site::write_manifest(manifest, entry("1.5.0", "windows-x86_64", "https://h/w.exe")));
    auto document = nlohmann::json::parse(read_bytes(manifest));
    EXPECT_EQ(document["version"], "1.5.0");
    EXPECT_EQ(document["pub_date"], "2025-03-01T12:00:00Z");
    EXPECT_EQ(document["platforms"]["linux-x86_64"]["url"], "https://h/l.AppImage");
    // The manifest holds the signature text base64-encoded; decoding gives back the text that was
    // passed in.
    EXPECT_EQ(base64::decode(document["platforms"]["windows-x86_64"]["signature"].get<std::string>()),
              "untrusted comment: x\nsig\n");

    // A new version starts a new manifest: the old version's packages are not offered with it.
    ASSERT_TRUE(site::write_manifest(manifest, entry("1.6.0", "linux-x86_64", "https://h/l2.AppImage")));
    document = nlohmann::json::parse(read_bytes(manifest));
    // Only the Linux entry for 1.6.0 remains; the 1.5.0 Windows entry is gone.
    EXPECT_EQ(document["platforms"].size(), 1u);

    // Each bad entry comes with a text its error must contain: a version of two parts, a plain
    // http url, and a platform outside the five accepted keys.
    const std::vector<std::pair<site::UpdateEntry, std::string>> refused{
        {entry("1.6", "linux-x86_64", "https://h/x"), "not a semantic version"},
        {entry("1.6.0", "linux-x86_64", "http://h/x"), "is not https"},
        {entry("1.6.0", "macos", "https://h/x"),
         "the platform \"macos\" is not one the launcher looks up; give one of linux-x86_64, linux-x86_64-appimage, "
         "linux-x86_64-deb, windows-x86_64, windows-x86_64-nsis"},
    };
    for (const auto& [bad, text] : refused) {
        SCOPED_TRACE(text);
        // Refusals follow good writes to the same manifest path; only the error text is checked,
        // not the file.
        auto written = site::write_manifest(manifest, bad);
        ASSERT_FALSE(written);
        EXPECT_NE(written.error().text.find(text), std::string::npos);
    }
}

// The launcher installs a package only when its signature's trusted comment names the version it
// was offered and the manifest key its entry was read under; minisign itself checks the signature.
TEST_F(Signing, SignUpdateSignsTheVersionAndManifestKeyIntoTheTrustedComment) {
    const fs::path secret = temp.path / "q.key", pub = temp.path / "q.pub";
    ASSERT_TRUE(site::keygen(secret, pub, false));
    const fs::path deb = temp.path / "quorvel-launcher_1.4.1_amd64.deb";
    make_deb(deb, "1.4.1");
    const fs::path app_image = temp.path / "Quorvel_Launcher-1.4.1-x86_64.AppImage";
    make_app_image(app_image);
    const fs::path installer = temp.path / "quorvel-launcher-1.4.1-setup.exe";
    const PeVersion version{.product_version = "1.4.1"};
    // true builds an installer; the NSIS key requires one, as the mismatch test shows.
    make_windows_program(installer, &version, true);
    // The .deb is offered under both its generic and .deb keys, and the installer under both
    // Windows keys, so each of the five accepted keys is signed once.
    const std::vector<std::pair<const char*, fs::path>> keys{{"linux-x86_64", deb},
                                                             {"linux-x86_64-appimage", app_image},
                                                             {"linux-x86_64-deb", deb},
                                                             {"windows-x86_64", installer},
                                                             {"windows-x86_64-nsis", installer}};
    for (const auto& [key, package] : keys) {
        SCOPED_TRACE(key);
        // Each key gets its own out folder, so each update.json must hold just that key's entry.
        const fs::path out = temp.path / key / "static" / "launcher";
        site::SignOptions options{.package = package,
                                  .version = "1.4.1",
                                  .notes = "Notas",
                                  .url = "",
                                  .content_host = "content.example",
                                  .platform = key,
                                  .secret_key = secret,
                                  .out = out,
                                  .pub_date = "2026-12-17T05:56:10Z"};
        auto signed_update = site::sign_update(options);
        ASSERT_TRUE(signed_update) << signed_update.error().text;

        // The release lands in the site's static folder, so the next build carries it.
        const std::string name = package.filename().string();
        // The package is copied unchanged into out under its own name, beside its .minisig and
        // update.json.
        EXPECT_EQ(read_bytes(out / name), read_bytes(package));
        const fs::path signature_file = out / (name + ".minisig");
        auto [status, output] = run_capturing("minisign -V -m " + quoted(out / name) + " -p " + quoted(pub) + " -x " +
                                              quoted(signature_file));
        EXPECT_EQ(status, 0) << output;
        // Dots in the file name are escaped so they match only a dot; the comment must run
        // timestamp, file, version, platform in that order, tab-separated, and end the line.
        const std::regex comment(
            "Trusted comment: timestamp:[0-9]+\tfile:" + std::regex_replace(name, std::regex(R"([.])"), R"(\.)") +
            "\tversion:1\\.4\\.1\tplatform:" + std::string(key) + "\n");
        EXPECT_TRUE(std::regex_search(output, comment)) << output;

        auto document = nlohmann::json::parse(read_bytes(out / "update.json"));
        ASSERT_EQ(document["platforms"].size(), 1u);
        const auto& entry = document["platforms"][key];
        EXPECT_EQ(entry["url"], "https://content.example/launcher/" + name);
        // The manifest's signature field is the .minisig file's bytes in base64.
        EXPECT_EQ(base64::decode(entry["signature"].get<std::string>()), read_bytes(signature_file));
    }

    // Any other key is refused before anything is signed or written, naming the ones there are.
    const fs::path out = temp.path / "other";
    // An rpm key with an otherwise good package; the error text is compared in full.
    auto refused = site::sign_update({.package = app_image,
                                      .version = "1.4.1",
                                      .notes = "Notas",
                                      .url = "",
                                      .content_host = "content.example",
                                      .platform = "linux-x86_64-rpm",
                                      .secret_key = secret,
                                      .out = out,
                                      .pub_date = ""});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text,
              "the platform \"linux-x86_64-rpm\" is not one the launcher looks up; give one of linux-x86_64, "
              "linux-x86_64-appimage, linux-x86_64-deb, windows-x86_64, windows-x86_64-nsis");
    // Nothing may be created: out must not exist after the refusal.
    EXPECT_FALSE(fs::exists(out));
}

// A package offered as a version it is not would be offered again on every run of the launcher it
// installs, and one offered under another kind's key cannot be installed by the launchers reading
// it: the version and kind are read from the package itself wherever it records them.
TEST_F(Signing, SignUpdateTakesTheVersionAndKindFromThePackageAndRefusesAMismatch) {
    const fs::path secret = temp.path / "q.key", pub = temp.path / "q.pub";
    ASSERT_TRUE(site::keygen(secret, pub, false));
    const PeVersion string_version{.product_version = "1.5.0"};
    // Only the fixed version numbers are set; 1, 5, 0, 0 is expected to be signed as 1.5.0.
    const PeVersion fixed_only{.product_version = "", .fixed = {1, 5, 0, 0}};
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
        std::string file_name;
        std::string platform;
        std::string version;    // given with --version; empty: none
        std::string refusal;    // a text the error holds; empty: signed
        std::string signed_as;  // the manifest's version when signed
    };
    // Each case names its package maker, file name, key and --version, then either a refusal text
    // or the version the manifest must carry. In the zstd case the package's 1:1.5.0-2, with an
    // epoch and a Debian revision, still matches --version 1.5.0 and is signed as 1.5.0.
    const std::vector<Case> cases{
        {"a .deb signed as another version", [](const fs::path& f) { make_deb(f, "1.5.0"); }, "q_1.5.0_amd64.deb",
         "linux-x86_64-deb", "2.0.0", "the package says it is version 1.5.0 (\"1.5.0\"), not 2.0.0"},
        {"a .deb offered to Windows launchers", [](const fs::path& f) { make_deb(f, "1.5.0"); }, "q_1.5.0_amd64.deb",
         "windows-x86_64", "1.5.0",
         "the package q_1.5.0_amd64.deb is a Debian package, and a launcher reading windows-x86_64 installs a Windows "
         "program (.exe) or installer (.msi) only"},
        {"a .deb for another architecture", [](const fs::path& f) { make_deb(f, "1.5.0", "arm64"); },
         "q_1.5.0_arm64.deb", "linux-x86_64-deb", "", "the Debian package is built for \"arm64\""},
        {"a .deb's version taken when none is given (gzip control)",
         [](const fs::path& f) { make_deb(f, "1.5.0", "amd64", "gzip"); }, "q.deb", "linux-x86_64-deb", "", "",
         "1.5.0"},
        {"a .deb's epoch and revision (zstd control)",
         [](const fs::path& f) { make_deb(f, "1:1.5.0-2", "amd64", "zstd"); }, "q.deb", "linux-x86_64", "1.5.0", "",
         "1.5.0"},
        {"an AppImage without a version", make_app_image, "q.AppImage", "linux-x86_64-appimage", "",
         "give the package's version with --version: an AppImage records no version the tool can read"},
        {"an AppImage with its version given", make_app_image, "q.AppImage", "linux-x86_64", "1.5.0", "", "1.5.0"},
        {"an AppImage offered to .deb launchers", make_app_image, "q.AppImage", "linux-x86_64-deb", "1.5.0",
         "is an AppImage, and a launcher reading linux-x86_64-deb installs a Debian package (.deb) only"},
        {"a Windows program that is not the installer",
         [&](const fs::path& f) { make_windows_program(f, &string_version, false); }, "q.exe", "windows-x86_64-nsis",
         "1.5.0",
         "is a Windows program that is not an NSIS installer, and a launcher reading windows-x86_64-nsis installs "
         "the Windows installer (an NSIS .exe) only"},
        {"the installer signed as another version",
         [&](const fs::path& f) { make_windows_program(f, &string_version, true); }, "q-setup.exe",
         "windows-x86_64-nsis", "1.6.0", "the package says it is version 1.5.0 (\"1.5.0\"), not 1.6.0"},
        {"the installer's fixed version when its strings have none",
         [&](const fs::path& f) { make_windows_program(f, &fixed_only, true); }, "q-setup.exe", "windows-x86_64-nsis",
         "", "", "1.5.0"},
        {"a Windows program without a version resource",
         [](const fs::path& f) { make_windows_program(f, nullptr, false); }, "q.exe", "windows-x86_64", "",
         "give the package's version with --version: the Windows program has no version resource"},
        {"a Windows program without a version resource, its version given",
         [](const fs::path& f) { make_windows_program(f, nullptr, false); }, "q.exe", "windows-x86_64", "1.5.0", "",
         "1.5.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case, so one case's output cannot affect the next case's check that out
        // does not exist.
        TempFolder folder;
        const fs::path package = folder.path / c.file_name;
        c.make(package);
        const fs::path out = folder.path / "static" / "launcher";
        auto result = site::sign_update({.package = package,
                                         .version = c.version,
                                         .notes = "Notas",
                                         .url = "",
                                         .content_host = "content.example",
                                         .platform = c.platform,
                                         .secret_key = secret,
                                         .out = out,
                                         .pub_date = ""});
        // A refusal must also leave out unmade, as with the unknown key.
        if (!c.refusal.empty()) {
            ASSERT_FALSE(result);
            EXPECT_NE(result.error().text.find(c.refusal), std::string::npos) << result.error().text;
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_EQ(nlohmann::json::parse(read_bytes(out / "update.json"))["version"], c.signed_as);
        auto [status, output] = run_capturing("minisign -V -m " + quoted(out / c.file_name) + " -p " + quoted(pub) +
                                              " -x " + quoted(out / (c.file_name + ".minisig")));
        EXPECT_EQ(status, 0) << output;
        // The trusted comment must carry the version the manifest shows and the key it was signed
        // for, side by side.
        EXPECT_NE(output.find("\tversion:" + c.signed_as + "\tplatform:" + c.platform), std::string::npos) << output;
    }
}

}  // namespace
}  // namespace quorvel::test
