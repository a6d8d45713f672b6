#include <sys/wait.h>

#include <cstdlib>

#include "base/base64.hpp"
#include "keygen.hpp"
#include "secret_key.hpp"
#include "sign_update.hpp"
#include "site_fixture.hpp"
#include "update/minisign.hpp"

namespace quorvel::test {
namespace {

/// Runs a command line in the shell with its output discarded; gives its exit status.
int run(const std::string& command) {
    int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const fs::path& path) {
    std::string text(1, '\'');
    text += path.string();
    text += '\'';
    return text;
}

class Signing : public ::testing::Test {
protected:
    void SetUp() override {
        package = temp.path / "Quorvel Launcher_1.5.0_amd64.AppImage";
        write_bytes(package, std::string(300000, 'p') + "end");
    }

    update::Signature sign_with(const fs::path& secret_file) {
        auto key = site::read_secret_key(read_bytes(secret_file));
        EXPECT_TRUE(key) << key.error().text;
        auto signature = site::sign_file(*key, package, "timestamp:1\tfile:package\thashed");
        EXPECT_TRUE(signature) << signature.error().text;
        return *signature;
    }

    TempFolder temp;
    fs::path package;
};

TEST_F(Signing, OurSignatureIsVerifiedByMinisignAndATamperedPackageIsNot) {
    const fs::path secret = temp.path / "q.key", pub = temp.path / "q.pub", sig = temp.path / "q.minisig";
    ASSERT_TRUE(site::keygen(secret, pub, false));
    write_bytes(sig, update::write_signature(sign_with(secret), "signature from quorvel-site secret key"));

    EXPECT_EQ(run("minisign -V -m " + quoted(package) + " -p " + quoted(pub) + " -x " + quoted(sig)), 0);
    write_bytes(package, std::string(300000, 'p') + "END");
    EXPECT_NE(run("minisign -V -m " + quoted(package) + " -p " + quoted(pub) + " -x " + quoted(sig)), 0);
}

TEST_F(Signing, MinisignsKeysAndSignaturesWorkHereAndOurKeySignsWithMinisign) {
    const fs::path secret = temp.path / "m.key", pub = temp.path / "m.pub", sig = temp.path / "m.minisig";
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
    EXPECT_FALSE(site::keygen(secret, pub, false));
    EXPECT_EQ(read_bytes(secret), first);
    EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(site::keygen(secret, pub, true));
    EXPECT_NE(read_bytes(secret), first);
}

TEST_F(Signing, TheManifestCarriesEachPlatformsSignedEntryForOneVersion) {
    const fs::path manifest = temp.path / "launcher" / "update.json";
    auto entry = [](std::string version, std::string platform, std::string url) {
        return site::UpdateEntry{std::move(version),  "Notas",        "2025-03-01T12:00:00Z",
                                 std::move(platform), std::move(url), "untrusted comment: x\nsig\n"};
    };
    ASSERT_TRUE(site::write_manifest(manifest, entry("1.5.0", "linux-x86_64", "https://h/l.AppImage")));
    ASSERT_TRUE(site::write_manifest(manifest, entry("1.5.0", "windows-x86_64", "https://h/w.exe")));
    auto document = nlohmann::json::parse(read_bytes(manifest));
    EXPECT_EQ(document["version"], "1.5.0");
    EXPECT_EQ(document["pub_date"], "2025-03-01T12:00:00Z");
    EXPECT_EQ(document["platforms"]["linux-x86_64"]["url"], "https://h/l.AppImage");
    EXPECT_EQ(base64::decode(document["platforms"]["windows-x86_64"]["signature"].get<std::string>()),
              "untrusted comment: x\nsig\n");

    // A new version starts a new manifest: the old version's packages are not offered with it.
    ASSERT_TRUE(site::write_manifest(manifest, entry("1.6.0", "linux-x86_64", "https://h/l2.AppImage")));
    document = nlohmann::json::parse(read_bytes(manifest));
    EXPECT_EQ(document["platforms"].size(), 1u);

    const std::vector<std::pair<site::UpdateEntry, std::string>> refused{
        {entry("1.6", "linux-x86_64", "https://h/x"), "not a semantic version"},
        {entry("1.6.0", "linux-x86_64", "http://h/x"), "is not https"},
        {entry("1.6.0", "macos", "https://h/x"), "neither linux-x86_64 nor windows-x86_64"},
    };
    for (const auto& [bad, text] : refused) {
        SCOPED_TRACE(text);
        auto written = site::write_manifest(manifest, bad);
        ASSERT_FALSE(written);
        EXPECT_NE(written.error().text.find(text), std::string::npos);
    }
}

}  // namespace
}  // namespace quorvel::test
