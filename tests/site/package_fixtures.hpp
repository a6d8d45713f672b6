#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>

#include "site_fixture.hpp"

// Launcher packages made in the test, each with just what identifies its kind and version.

namespace quorvel::test {

/// A Debian package built by dpkg-deb, its control file naming `version` and `architecture`;
/// `compression` is dpkg-deb's -Z (gzip, xz, zstd), which its control archive gets too.
inline void make_deb(const fs::path& file, const std::string& version, const std::string& architecture = "amd64",
                     const std::string& compression = "xz") {
    const fs::path tree = file.string() + ".tree";
    write_bytes(tree / "DEBIAN" / "control", "Package: quorvel-launcher\nVersion: " + version +
                                                 "\nArchitecture: " + architecture +
                                                 "\nMaintainer: Test <t@example.org>\nDescription: launcher\n");
    write_bytes(tree / "usr" / "bin" / "quorvel-launcher", "program");
    const std::string command = "dpkg-deb --root-owner-group -Z" + compression + " --build '" + tree.string() + "' '" +
                                file.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    fs::remove_all(tree);
}

/// An ELF file marked as an AppImage.
inline void make_app_image(const fs::path& file) {
    write_bytes(file, std::string("\x7f"
                                  "ELF\x02\x01\x01\x00"
                                  "AI\x02",
                                  11) +
                          std::string(200, '\0'));
}

/// A Windows program (PE32+) with one .rsrc section holding a version resource: ProductVersion
/// `product_version` in its string table unless empty, and the fixed product version `fixed`
/// (four 16-bit parts); none at all when both are empty/zero. `nsis` appends an NSIS installer's
/// data after the program.
struct PeVersion {
    std::string product_version;
    std::uint16_t fixed[4] = {0, 0, 0, 0};
};
inline void make_windows_program(const fs::path& file, const PeVersion* version, bool nsis) {
    auto put = [](std::string& bytes, std::size_t at, std::uint32_t value, int size) {
        if (bytes.size() < at + std::size_t(size)) bytes.resize(at + std::size_t(size), '\0');
        for (int i = 0; i < size; ++i) bytes[at + std::size_t(i)] = static_cast<char>(value >> (8 * i) & 0xff);
    };
    auto utf16 = [](const std::string& text) {
        std::string bytes;
        for (char c : text) bytes += {c, '\0'};
        return bytes + std::string(2, '\0');
    };
    auto align = [](std::string& bytes) { bytes.resize((bytes.size() + 3) & ~std::size_t(3), '\0'); };

    // The version block: VS_VERSIONINFO with its fixed part, then one String for ProductVersion.
    std::string block(6, '\0');
    block += utf16("VS_VERSION_INFO");
    align(block);
    if (version) {
        std::string fixed(52, '\0');
        put(fixed, 0, 0xFEEF04BD, 4);
        put(fixed, 16, std::uint32_t(version->fixed[0]) << 16 | version->fixed[1], 4);
        put(fixed, 20, std::uint32_t(version->fixed[2]) << 16 | version->fixed[3], 4);
        block += fixed;
        if (!version->product_version.empty()) {
            block += std::string(6, '\0') + utf16("StringFileInfo");
            align(block);
            block += std::string(6, '\0') + utf16("040904B0");
            align(block);
            block += std::string(6, '\0') + utf16("ProductVersion");
            align(block);
            block += utf16(version->product_version);
            align(block);
        }
    }
    put(block, 0, std::uint32_t(block.size()), 2);

    // The resource tree: type 16 > name 1 > language 0x409 > data.
    const std::uint32_t section_rva = 0x1000;
    std::string rsrc;
    put(rsrc, 14, 1, 2);
    put(rsrc, 16, version ? 16 : 3, 4);  // without a version, only an icon-type entry
    put(rsrc, 20, 0x80000000u | 0x18, 4);
    put(rsrc, 0x18 + 14, 1, 2);
    put(rsrc, 0x18 + 16, 1, 4);
    put(rsrc, 0x18 + 20, 0x80000000u | 0x30, 4);
    put(rsrc, 0x30 + 14, 1, 2);
    put(rsrc, 0x30 + 16, 0x409, 4);
    put(rsrc, 0x30 + 20, 0x48, 4);
    put(rsrc, 0x48, section_rva + 0x58, 4);
    put(rsrc, 0x4c, std::uint32_t(block.size()), 4);
    rsrc.resize(0x58, '\0');
    rsrc += block;

    std::string pe(0x200, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    put(pe, 0x3c, 0x40, 4);
    pe.replace(0x40, 4, std::string("PE\0\0", 4));
    const std::size_t coff = 0x44, optional = coff + 20;
    put(pe, coff, 0x8664, 2);
    put(pe, coff + 2, 1, 2);
    put(pe, coff + 16, 240, 2);
    put(pe, optional, 0x20b, 2);
    put(pe, optional + 112 + std::size_t{2} * 8, section_rva, 4);
    put(pe, optional + 112 + std::size_t{2} * 8 + 4, std::uint32_t(rsrc.size()), 4);
    const std::size_t section = optional + 240;
    pe.replace(section, 5, ".rsrc");
    put(pe, section + 8, std::uint32_t(rsrc.size()), 4);
    put(pe, section + 12, section_rva, 4);
    put(pe, section + 16, std::uint32_t(rsrc.size()), 4);
    put(pe, section + 20, 0x200, 4);
    pe += rsrc;
    if (nsis) pe += std::string(4, '\xef') + "NullsoftInst" + std::string(64, 'd');
    write_bytes(file, pe);
}

}  // namespace quorvel::test
