/*
 * Tests for parsing and ordering semantic versions, for checking RFC 3339 date-times, and for
 * reading an update manifest into an offer. The UpdateManifest fixture signs one small file with a
 * fresh minisign key and reuses that base64 signature in every manifest entry, so signature
 * decoding always meets a well-formed file. Manifests are built as JSON objects and passed to the
 * reader as text for platform linux-x86_64, with 1.4.0 as the running version. The reader's result
 * distinguishes three outcomes: an error, no offer because nothing is newer, or an offer with its
 * version, notes, address and elevation flag.
 */
#include "update/update_manifest.hpp"

#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "minisign_tool.hpp"
#include "update/rfc3339.hpp"
#include "update/semantic_version.hpp"

namespace quorvel::test {
namespace {

using nlohmann::json;

// EXPECT_TRUE records a failed parse but lets the test go on: a default version is returned so the
// comparison that follows can still run.
update::SemanticVersion version(const std::string& text) {
    auto parsed = update::parse_semantic_version(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(update::SemanticVersion{});
}

TEST(SemanticVersion, PrecedenceFollowsTheOrderOfSemanticVersioning) {
    // Each is lower than the next.
    const char* ordered[] = {"0.9.99",
                             "1.0.0-alpha",
                             "1.0.0-alpha.1",
                             "1.0.0-alpha.beta",
                             "1.0.0-beta",
                             "1.0.0-beta.2",
                             "1.0.0-beta.11",
                             "1.0.0-rc.1",
                             "1.0.0",
                             "1.0.1",
                             "1.4.0-rc.1",
                             "1.4.0",
                             "1.4.1-0",
                             "1.10.0",
                             "18446744073709551615.0.0"};
    // Each adjacent pair is compared both ways, so the comparison is checked to be antisymmetric
    // along the chain and not merely to return a negative value. The last entry is the largest
    // 64-bit unsigned value, so a number that fills a 64-bit field still parses.
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        SCOPED_TRACE(std::string(ordered[i]) + " < " + ordered[i + 1]);
        EXPECT_TRUE(update::compare_precedence(version(ordered[i]), version(ordered[i + 1])) < 0);
        EXPECT_TRUE(update::compare_precedence(version(ordered[i + 1]), version(ordered[i])) > 0);
    }
    // Build metadata after "+" takes no part in precedence: versions that differ only there
    // compare equal.
    EXPECT_TRUE(update::compare_precedence(version("1.4.0+build.7"), version("1.4.0")) == 0);
    EXPECT_TRUE(update::compare_precedence(version("1.4.0-rc.1+a"), version("1.4.0-rc.1+b")) == 0);
}

TEST(SemanticVersion, OnlySemanticVersionsAreRead) {
    for (const char* good : {"1.4.0", "0.0.0", "1.4.0-x-y.0.z", "1.4.0+001.-", "1.4.0-0A.is.legal"}) {
        SCOPED_TRACE(good);
        EXPECT_TRUE(update::parse_semantic_version(good));
    }
    // Refused inputs include leading zeros in numbers and in numeric pre-release parts, empty
    // identifiers, a trailing blank, a non-ASCII identifier, and 18446744073709551616, one past
    // the 64-bit maximum. Every refusal quotes the whole input in its error text.
    for (const char* bad : {"", "1.4", "1.4.0.0", "v1.4.0", "01.4.0", "1.04.0", "1.4.0-", "1.4.0+", "1.4.0-01",
                            "1.4.0-a..b", "1.4.0-é", "1.4.0 ", "18446744073709551616.0.0", "1..0", "-1.4.0"}) {
        SCOPED_TRACE(bad);
        auto parsed = update::parse_semantic_version(bad);
        EXPECT_FALSE(parsed);
        if (!parsed) {
            EXPECT_EQ(parsed.error().text, std::string(1, '"').append(bad).append("\" is not a semantic version"));
        }
    }
}

TEST(Rfc3339, DateTimesAndTheirNearMisses) {
    for (const char* good : {"2026-12-17T05:56:10Z", "2026-12-17t05:56:10z", "2024-02-29T23:59:60.123456+14:00",
                             "1999-01-01T00:00:00-05:30"}) {
        SCOPED_TRACE(good);
        EXPECT_TRUE(update::is_rfc3339_date_time(good));
    }
    // Refused inputs include 29 February in a non-leap year, 31 April, hour 24, a fraction point
    // with no digits, an offset without its colon, trailing text and an HTTP-style date.
    // Lower-case "t" and "z" pass, as does second 60 with an offset of +14:00.
    for (const char* bad :
         {"", "2026-12-17", "2026-12-17T05:56:10", "2026-12-17 05:56:10Z", "2025-02-29T00:00:00Z",
          "2026-13-01T00:00:00Z", "2026-04-31T00:00:00Z", "2026-12-17T24:00:00Z", "2026-12-17T05:56:10.Z",
          "2026-12-17T05:56:10+0100", "2026-12-17T05:56:10Zjunk", "Thu, 17 Dec 2026 05:56:10 GMT"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(update::is_rfc3339_date_time(bad));
    }
}

// Members are initialized in declaration order, so folder must stay above key, whose file lies
// inside it.
class UpdateManifest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    MinisignKey key{folder.path / "key"};
    std::string signature_base64;
    const update::SemanticVersion current = version("1.4.0");

    // The package file exists only so there is something to sign; no test reads it back.
    void SetUp() override {
        write_text(folder.path / "package", "package");
        signature_base64 = base64::encode(key.sign(folder.path / "package"));
    }
    json entry(const std::string& url) const { return {{"url", url}, {"signature", signature_base64}}; }
    // Manifests are serialized here so each test exercises the reader's own JSON parsing.
    Result<std::optional<update::UpdateOffer>> read(const json& manifest) const {
        return update::read_update_manifest(manifest.dump(), "linux-x86_64", current);
    }
};

// "name" stands in for "version" when that member is absent. A pre-release of a higher version
// (1.4.1-beta.1) is offered, while 1.4.0-rc.1 ranks below 1.4.0 and is not. 1.4.0+rebuild has
// equal precedence to the running version, so it is not offered either.
TEST_F(UpdateManifest, OffersOnlyANewerVersion) {
    struct Case {
        const char* version_member;
        const char* version;
        bool offered;
    } cases[] = {
        {"version", "1.4.1", true},          {"version", "2.0.0", true},  {"version", "1.4.1-beta.1", true},
        {"version", "1.4.0", false},         {"version", "1.3.9", false}, {"version", "1.4.0-rc.1", false},
        {"version", "1.4.0+rebuild", false}, {"name", "1.5.0", true},     {"name", "1.4.0", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.version_member) + " " + c.version);
        json manifest = {{c.version_member, c.version},
                         {"notes", "Notas"},
                         {"pub_date", "2026-12-01T10:00:00Z"},
                         {"platforms", {{"linux-x86_64", entry("https://h/l.AppImage")}}}};
        auto offer = read(manifest);
        // A successful read with no offer is not an error, so the outer result must hold a value
        // in every case.
        ASSERT_TRUE(offer) << offer.error().text;
        ASSERT_EQ(offer->has_value(), c.offered);
        if (c.offered) {
            EXPECT_EQ((*offer)->version, c.version);
            EXPECT_EQ((*offer)->notes, "Notas");
            EXPECT_EQ((*offer)->url, "https://h/l.AppImage");
        }
    }
}

// The linux-x86_64 entry supplies both the address and the elevation flag, and the Windows entry
// is ignored. Without a platforms member, the top-level url and signature are used, the flag
// defaults to false and notes default to empty.
TEST_F(UpdateManifest, PlatformEntryWinsOverTopLevelFields) {
    json both = {{"version", "1.5.0"},
                 {"url", "https://h/top.deb"},
                 {"signature", signature_base64},
                 {"platforms",
                  {{"windows-x86_64", entry("https://h/win.msi")},
                   {"linux-x86_64",
                    {{"url", "https://h/linux.deb"}, {"signature", signature_base64}, {"with_elevated_task", true}}}}}};
    auto offer = read(both);
    ASSERT_TRUE(offer && *offer);
    EXPECT_EQ((*offer)->url, "https://h/linux.deb");
    EXPECT_TRUE((*offer)->with_elevated_task);

    json top_only = {{"version", "1.5.0"}, {"url", "https://h/top.deb"}, {"signature", signature_base64}};
    offer = read(top_only);
    ASSERT_TRUE(offer && *offer);
    EXPECT_EQ((*offer)->url, "https://h/top.deb");
    EXPECT_FALSE((*offer)->with_elevated_task);
    EXPECT_EQ((*offer)->notes, "");
}

TEST_F(UpdateManifest, FaultsAreErrorsNamingTheField) {
    // The base manifest reads successfully. A null value in changes removes that member, and any
    // other value adds or replaces it, so each case differs from a valid manifest in exactly one
    // field.
    auto with = [&](json changes) {
        json manifest = {{"version", "1.5.0"}, {"url", "https://h/p.deb"}, {"signature", signature_base64}};
        for (auto& [name, value] : changes.items()) {
            if (value.is_null())
                manifest.erase(name);
            else
                manifest[name] = value;
        }
        return manifest.dump();
    };
    struct Case {
        std::string body;
        std::string error;
    } cases[] = {
        {"not json", "the update manifest is not valid JSON"},
        {"[1]", "the update manifest is not a JSON object"},
        {std::string(100000, '[') + std::string(100000, ']'), "the update manifest is nested too deeply"},
        {with({{"version", nullptr}}), "the update manifest has no `version`"},
        {with({{"version", 15}}), "the update manifest's `version` is not a text"},
        {with({{"version", "1.5"}}), "\"1.5\" is not a semantic version"},
        {with({{"pub_date", "yesterday"}}), "the update manifest's `pub_date` is not a date-time: yesterday"},
        {with({{"notes", json::array()}}), "the update manifest's `notes` is not a text"},
        {with({{"url", "http://h/p.deb"}}), "the update package address is not https: http://h/p.deb"},
        // A package from no host would be fetched from wherever the client makes of it.
        {with({{"url", "https:///p.deb"}}), "the update package address is not https: https:///p.deb"},
        {with({{"url", nullptr}}), "the update manifest has no `url`"},
        {with({{"signature", nullptr}}), "the update manifest has no `signature`"},
        {with({{"signature", "%%%"}}), "the update manifest's `signature` is not base64"},
        {with({{"signature", base64::encode("untrusted comment: x\n")}}),
         "the signature is not a minisign signature file"},
        {with({{"with_elevated_task", "yes"}}), "the update manifest's `with_elevated_task` is not true or false"},
        {with({{"platforms", {{"windows-x86_64", entry("https://h/w.msi")}}}}),
         "the update manifest has no package for linux-x86_64"},
        {with({{"platforms", "linux"}}), "the update manifest's `platforms` is not an object"},
    };
    for (auto& c : cases) {
        // The trace is cut to 120 characters so the 200000-bracket body does not flood the output.
        SCOPED_TRACE(c.body.substr(0, 120));
        auto offer = update::read_update_manifest(c.body, "linux-x86_64", current);
        EXPECT_FALSE(offer);
        if (!offer) {
            EXPECT_EQ(offer.error().text, c.error);
        }
    }
}

}  // namespace
}  // namespace quorvel::test
