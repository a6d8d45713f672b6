/*
 * Chooses which manifest entries to look up for an install kind, and checks a downloaded package's
 * first bytes and file name against what that kind can install. Each kind has one check. An
 * AppImage needs the ELF magic plus the AppImage mark. A Debian package needs its ar archive
 * header. A Windows install needs a program or MSI signature with a matching extension. A failure
 * names the manifest key and the expected format.
 */
#include "update/package_kind.hpp"

#include <algorithm>
#include <cctype>

namespace quorvel::update {
namespace {

using namespace std::string_view_literals;

bool ends_with_case_blind(std::string_view text, std::string_view ending) {
    if (text.size() < ending.size()) return false;
    // The text's last ending.size() characters are lowered before comparing, so ending must be
    // given in lower case: "Setup.EXE" matches ".exe".
    return std::equal(ending.begin(), ending.end(), text.end() - static_cast<std::ptrdiff_t>(ending.size()),
                      [](char wanted, char c) { return std::tolower(static_cast<unsigned char>(c)) == wanted; });
}

bool is_app_image(std::string_view head) {
    return head.starts_with(
               "\x7f"
               "ELF") &&
           head.size() >= 11 && head.substr(8, 3) == "AI\x02"sv;
}

bool is_windows_program(std::string_view head) { return head.starts_with("MZ"); }

bool is_msi(std::string_view head) { return head.starts_with("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"sv); }

}  // namespace

std::vector<std::string> manifest_keys(std::string_view platform_key, PackageKind kind) {
    std::string_view suffix = kind == PackageKind::app_image ? "-appimage"
                              : kind == PackageKind::deb     ? "-deb"
                                                             : "-nsis";
    // The specific key comes first, then the plain one: "linux-x86_64" with deb gives
    // "linux-x86_64-deb", then "linux-x86_64".
    return {std::string(platform_key) + std::string(suffix), std::string(platform_key)};
}

Result<> check_package_kind(PackageKind kind, std::string_view manifest_key, std::string_view head,
                            std::string_view file_name) {
    const std::string key(manifest_key);
    switch (kind) {
        case PackageKind::app_image:
            if (is_app_image(head)) return {};
            return fail("the package for " + key +
                        " is not an AppImage, and a launcher run as an AppImage is only "
                        "replaced by one");
        case PackageKind::deb:
            if (head.starts_with("!<arch>\ndebian-binary")) return {};
            return fail("the package for " + key +
                        " is not a Debian package (.deb), the kind this launcher was "
                        "installed from");
        case PackageKind::windows_installer:
            if (is_windows_program(head) && ends_with_case_blind(file_name, ".exe")) return {};
            // An .msi passes only under a key not ending in "-nsis", so only the plain platform
            // key can carry either installer.
            if (!manifest_key.ends_with("-nsis") && is_msi(head) && ends_with_case_blind(file_name, ".msi")) return {};
            return fail("the package for " + key + " is not a Windows installer (" +
                        (manifest_key.ends_with("-nsis") ? "an .exe" : "an .exe or an .msi") + ")");
    }
    // Reached only for a value outside the enum's three named kinds.
    return fail("the package's kind is unknown");
}

}  // namespace quorvel::update
