/*
 * Tests for reading fields out of a signature's trusted comment, for requiring a signature to name
 * both the offered version and the manifest entry, and for matching a downloaded package's head
 * and file name to the package kind being installed. Each table-driven test runs every case under
 * SCOPED_TRACE, so a failure reports which input broke. Together the tests fix which manifest
 * entries a kind looks up, and in what order. They also fix the exact error texts that callers
 * show.
 */
#include "update/signed_offer.hpp"

#include <gtest/gtest.h>

#include "update/package_kind.hpp"

namespace quorvel::update {
namespace {

// A field counts only when its name starts at a blank, a tab or the start of the text and is
// followed directly by a colon. Its value runs to the next blank or tab. So "myversion:" and
// "file:version:1.4.1" give nothing, and an empty value gives the empty string, the same as a
// missing field.
TEST(SignedOffer, FieldsAreReadWholeBetweenBlanksAndTabs) {
    struct Case {
        std::string comment;
        std::string version;
    } cases[] = {
        {"timestamp:1797500000\tfile:a.deb\tversion:1.4.1\tplatform:linux-x86_64-deb", "1.4.1"},
        {"version:1.4.1 platform:x", "1.4.1"},
        {"  version:1.4.1", "1.4.1"},
        {"myversion:1.4.1", ""},
        {"version:", ""},
        {"version 1.4.1", ""},
        {"file:version:1.4.1", ""},
        {"", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.comment);
        EXPECT_EQ(trusted_field(c.comment, "version"), c.version);
    }
}

// A correct version alone is not enough: the same comment is refused for a different platform
// entry. Each refusal names the missing field and the asked-for value in its text.
TEST(SignedOffer, BothTheVersionAndTheEntryMustBeNamed) {
    Signature signature;
    signature.trusted_comment = "timestamp:1\tversion:1.4.1\tplatform:linux-x86_64-deb";
    EXPECT_TRUE(check_signed_offer(signature, "1.4.1", "linux-x86_64-deb"));
    auto older = check_signed_offer(signature, "9.0.0", "linux-x86_64-deb");
    ASSERT_FALSE(older);
    EXPECT_EQ(older.error().text, "the signature does not name version 9.0.0");
    auto other_entry = check_signed_offer(signature, "1.4.1", "linux-x86_64");
    ASSERT_FALSE(other_entry);
    EXPECT_EQ(other_entry.error().text, "the signature does not name platform linux-x86_64");
}

// Each kind is looked up first under its own suffixed key and then under the bare platform key, so
// a manifest entry for the kind wins over a general one.
TEST(PackageKind, TheKindsOwnEntryComesBeforeThePlatforms) {
    EXPECT_EQ(manifest_keys("linux-x86_64", PackageKind::app_image),
              (std::vector<std::string>{"linux-x86_64-appimage", "linux-x86_64"}));
    EXPECT_EQ(manifest_keys("linux-x86_64", PackageKind::deb),
              (std::vector<std::string>{"linux-x86_64-deb", "linux-x86_64"}));
    EXPECT_EQ(manifest_keys("windows-x86_64", PackageKind::windows_installer),
              (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
}

// All heads except the deb one are 32 bytes long. The AppImage head cut to 9 bytes is refused, so
// the check reads past its first bytes. Under the suffixed nsis key only an .exe head passes.
// Under the bare Windows key the file name's extension must agree with the head, compared without
// regard to case, as setup.MSI passing shows.
TEST(PackageKind, APackageMustBeWhatItsInstallTakes) {
    const std::string app_image = std::string(
                                      "\x7f"
                                      "ELF\x02\x01\x01\x00"
                                      "AI\x02",
                                      11) +
                                  std::string(21, '\0');
    const std::string elf = std::string(
                                "\x7f"
                                "ELF\x02\x01\x01\x00",
                                8) +
                            std::string(24, '\0');
    const std::string deb = "!<arch>\ndebian-binary   1342943816";
    const std::string exe = "MZ" + std::string(30, '\0');
    const std::string msi = std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) + std::string(24, '\0');
    struct Case {
        PackageKind kind;
        const char* key;
        std::string head;
        const char* name;
        bool accepted;
    } cases[] = {
        {PackageKind::app_image, "linux-x86_64-appimage", app_image, "L.AppImage", true},
        {PackageKind::app_image, "linux-x86_64", app_image, "L.AppImage", true},
        {PackageKind::app_image, "linux-x86_64", elf, "L.AppImage", false},
        {PackageKind::app_image, "linux-x86_64", deb, "L.AppImage", false},
        {PackageKind::app_image, "linux-x86_64", app_image.substr(0, 9), "L.AppImage", false},
        {PackageKind::deb, "linux-x86_64-deb", deb, "l.deb", true},
        {PackageKind::deb, "linux-x86_64", app_image, "l.deb", false},
        {PackageKind::deb, "linux-x86_64", "!<arch>\nother", "l.deb", false},
        {PackageKind::windows_installer, "windows-x86_64-nsis", exe, "setup.exe", true},
        {PackageKind::windows_installer, "windows-x86_64-nsis", msi, "setup.msi", false},
        {PackageKind::windows_installer, "windows-x86_64", msi, "setup.MSI", true},
        {PackageKind::windows_installer, "windows-x86_64", exe, "setup.msi", false},
        {PackageKind::windows_installer, "windows-x86_64", deb, "setup.exe", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.name);
        EXPECT_EQ(check_package_kind(c.kind, c.key, c.head, c.name).has_value(), c.accepted);
    }
    // The refusal text names the manifest key that was checked, not the kind.
    auto refused = check_package_kind(PackageKind::windows_installer, "windows-x86_64-nsis", msi, "s.msi");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "the package for windows-x86_64-nsis is not a Windows installer (an .exe)");
}

}  // namespace
}  // namespace quorvel::update
