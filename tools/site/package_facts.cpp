/*
 * Reads what a launcher package file records about itself. read_package_facts looks at the file's
 * first 64 bytes to pick a PackageKind. For a Debian package or a Windows program it goes on to
 * read the version; otherwise it fills `unread` with why no version was read. A .deb is opened
 * with libarchive: archive_member pulls out its control tarball and then the control file, which
 * control_field parses. A Windows program is read whole, version_resource locates its version
 * resource, and version_of decodes it. kind_fits, kinds_for, kind_name and as_semantic match kinds
 * to platform keys, name them, and reduce a recorded version to semantic form.
 */
#include "package_facts.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

namespace quorvel::site {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

Result<std::string> read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot read " + path.string());
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return fail("cannot read " + path.string());
    return bytes;
}

using ArchivePointer = std::unique_ptr<archive, decltype(&archive_read_free)>;

// The named member of an archive held in memory or in a file, or nothing when it is not there.
Result<std::optional<std::string>> archive_member(ArchivePointer reader, const std::vector<std::string_view>& names,
                                                  const std::string& what) {
    // The reader is taken by value, so the archive is freed when this returns. Headers are walked
    // in archive order, and the first entry whose name is any of `names` is read whole, 64 KiB at
    // a time. Reaching the end gives an empty optional, not an error.
    archive_entry* entry = nullptr;
    while (true) {
        int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) return std::optional<std::string>{};
        if (status != ARCHIVE_OK) return fail(what + " cannot be read: " + archive_error_string(reader.get()));
        const std::string_view name = archive_entry_pathname(entry);
        // Names must match exactly, so a caller lists each spelling it accepts.
        if (std::find(names.begin(), names.end(), name) == names.end()) continue;
        std::string bytes;
        char buffer[65536];
        la_ssize_t n;
        while ((n = archive_read_data(reader.get(), buffer, sizeof buffer)) > 0) bytes.append(buffer, std::size_t(n));
        // A negative count is a read error; zero ends the member.
        if (n < 0) return fail(what + " cannot be read: " + archive_error_string(reader.get()));
        return std::optional<std::string>{std::move(bytes)};
    }
}

// A field of a Debian control file ("Version: 1.5.0").
std::string control_field(const std::string& control, std::string_view field) {
    std::size_t start = 0;
    while (start < control.size()) {
        std::size_t end = control.find('\n', start);
        if (end == std::string::npos) end = control.size();
        std::string_view line(control.data() + start, end - start);
        // Matches only a line that starts with the field name followed directly by a colon, so
        // "Version" does not match "Version-Extra:". For example, "Version: 1.5.0\r" yields
        // "1.5.0". The first match wins, and an absent field gives an empty string.
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
            line.remove_prefix(field.size() + 1);
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
            while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
            return std::string(line);
        }
        start = end + 1;
    }
    return "";
}

Result<> read_deb(const fs::path& package, PackageFacts& facts) {
    const std::string what = "the Debian package " + package.filename().string();
    ArchivePointer outer(archive_read_new(), archive_read_free);
    // The outer file is read as an ar archive only; the inner reader's filters handle a plain or
    // compressed control tarball.
    archive_read_support_format_ar(outer.get());
    if (archive_read_open_filename(outer.get(), package.c_str(), 65536) != ARCHIVE_OK)
        return fail(what + " cannot be read: " + archive_error_string(outer.get()));
    auto control_tar =
        archive_member(std::move(outer), {"control.tar.gz", "control.tar.xz", "control.tar.zst", "control.tar"}, what);
    if (!control_tar) return std::unexpected(control_tar.error());
    if (!*control_tar) return fail(what + " has no control.tar.gz, .xz or .zst");
    ArchivePointer inner(archive_read_new(), archive_read_free);
    archive_read_support_format_tar(inner.get());
    archive_read_support_filter_all(inner.get());
    // Reads the control tarball from the bytes already in memory in control_tar, which stays alive
    // while archive_member uses and then frees the inner reader.
    if (archive_read_open_memory(inner.get(), (*control_tar)->data(), (*control_tar)->size()) != ARCHIVE_OK)
        return fail(what + ": its control archive cannot be read: " + archive_error_string(inner.get()));
    auto control = archive_member(std::move(inner), {"./control", "control"}, what + ": its control archive");
    if (!control) return std::unexpected(control.error());
    if (!*control) return fail(what + " has no control file");
    // Architecture is stored even when empty. A missing Version is not an error but a reason in
    // `unread`.
    facts.architecture = control_field(**control, "Architecture");
    if (auto version = control_field(**control, "Version"); !version.empty())
        facts.version = version;
    else
        facts.unread = "its control file has no Version field";
    return {};
}

// Reads `size` bytes (at most 4) at `at`, lowest byte first, without bounds checks, so the range
// must be checked before calling. For example, bytes 34 12 with size 2 give 0x1234.
std::uint32_t little(std::string_view bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
    return value;
}

// The bytes of a Windows program's version resource (type 16), or nothing when it has none.
std::optional<std::string_view> version_resource(std::string_view pe) {
    // The 4 bytes at 0x3c give the offset of the "PE\0\0" signature. The 24 bytes from there must
    // cover the signature and the 20-byte header after it.
    if (pe.size() < 0x40) return std::nullopt;
    const std::size_t header = little(pe, 0x3c, 4);
    if (header + 24 > pe.size() || pe.substr(header, 4) != "PE\0\0"sv) return std::nullopt;
    const std::size_t coff = header + 4;
    // The header after the signature holds the section count at +2 and the size of the optional
    // header at +16. The optional header follows it at +20.
    const std::size_t sections = little(pe, coff + 2, 2), optional_size = little(pe, coff + 16, 2);
    const std::size_t optional = coff + 20;
    if (optional + optional_size > pe.size() || optional_size < 2) return std::nullopt;
    const std::uint32_t magic = little(pe, optional, 2);
    // The optional header's first two bytes decide where its directory table starts: 112 bytes in
    // when they read 0x20b, 96 otherwise. Three 8-byte entries must fit, because the resource one
    // is the third, and its first 4 bytes are its address.
    const std::size_t directories = optional + (magic == 0x20b ? 112 : 96);
    if (directories + std::size_t{3} * 8 > optional + optional_size) return std::nullopt;
    const std::uint32_t resource_rva = little(pe, directories + std::size_t{2} * 8, 4);
    if (resource_rva == 0) return std::nullopt;

    // Where an address of the loaded image lies in the file.
    const std::size_t table = optional + optional_size;
    // Maps an image address to a file offset through the section table right after the optional
    // header. Each 40-byte entry gives the section's address at +12, its size in the file at +16
    // and its file offset at +20. Example: address 0x5010 in a section at 0x5000 stored at 0x4400
    // lies at 0x4410.
    auto file_offset = [&](std::uint32_t rva) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < sections; ++i) {
            const std::size_t at = table + i * 40;
            if (at + 40 > pe.size()) return std::nullopt;
            const std::uint32_t address = little(pe, at + 12, 4), raw_size = little(pe, at + 16, 4),
                                raw = little(pe, at + 20, 4);
            if (rva >= address && rva < address + raw_size) return std::size_t(raw) + (rva - address);
        }
        return std::nullopt;
    };
    const auto root = file_offset(resource_rva);
    if (!root) return std::nullopt;
    // A directory's entry: the one with `id` (any when id is 0); its offset from the root.
    auto entry = [&](std::size_t directory, std::uint32_t id) -> std::optional<std::uint32_t> {
        if (directory + 16 > pe.size()) return std::nullopt;
        // A directory has a 16-byte header whose two counts at +12 and +14 add up to the number of
        // its 8-byte entries. Each entry holds an id at +0 and, at +4, an offset whose top bit
        // marks a subdirectory.
        const std::size_t count = little(pe, directory + 12, 2) + little(pe, directory + 14, 2);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = directory + 16 + i * 8;
            if (at + 8 > pe.size()) return std::nullopt;
            if (id == 0 || little(pe, at, 4) == id) return little(pe, at + 4, 4);
        }
        return std::nullopt;
    };
    std::size_t directory = *root;
    std::uint32_t id = 16;
    // Walks three levels: first the entry with id 16, then the first entry of each following
    // level. The first two must lead to subdirectories. The third leads to a data entry, whose
    // offset is also counted from the root.
    for (int level = 0; level < 3; ++level, id = 0) {
        auto next = entry(directory, id);
        if (!next) return std::nullopt;
        const bool is_directory = *next & 0x80000000u;
        if (level < 2 && !is_directory) return std::nullopt;
        directory = *root + (*next & 0x7fffffffu);
    }
    // The data entry holds an image address at +0 and a size at +4. The address is mapped into the
    // file, and all the bytes must lie inside it.
    if (directory + 8 > pe.size()) return std::nullopt;
    const auto data = file_offset(little(pe, directory, 4));
    const std::size_t size = little(pe, directory + 4, 4);
    if (!data || *data + size > pe.size()) return std::nullopt;
    return pe.substr(*data, size);
}

// Turns an ASCII key into UTF-16LE text ending in a zero unit: "ProductVersion" (14 characters)
// gives 30 bytes.
std::string utf16_key(std::string_view key) {
    std::string bytes;
    for (char c : key) bytes += {c, '\0'};
    return bytes + std::string(2, '\0');
}

// The version resource's ProductVersion string, else its fixed product version "a.b.c.d".
std::optional<std::string> version_of(std::string_view resource) {
    const std::string key = utf16_key("ProductVersion");
    // The key is searched anywhere in the resource rather than found by walking its blocks.
    if (auto at = resource.find(key); at != std::string_view::npos) {
        std::size_t value = at + key.size();
        // Example: a key found at offset 40 ends at 70, so the value is read from 72.
        value = (value + 3) & ~std::size_t(3);  // values start on a 4-byte boundary of the block
        std::string text;
        for (; value + 1 < resource.size(); value += 2) {
            const std::uint32_t unit = little(resource, value, 2);
            if (unit == 0) break;
            // A character beyond 0x7e ends the whole function with nothing, so the fixed version
            // below is not tried in that case.
            if (unit > 0x7e) return std::nullopt;
            text += static_cast<char>(unit);
        }
        if (!text.empty()) return text;
    }
    if (auto fixed = resource.find("\xbd\x04\xef\xfe"sv);
        fixed != std::string_view::npos && fixed + 24 <= resource.size()) {
        const std::uint32_t high = little(resource, fixed + 16, 4), low = little(resource, fixed + 20, 4);
        return std::to_string(high >> 16) + "." + std::to_string(high & 0xffff) + "." + std::to_string(low >> 16) +
               "." + std::to_string(low & 0xffff);
    }
    return std::nullopt;
}

}  // namespace

Result<PackageFacts> read_package_facts(const fs::path& package) {
    PackageFacts facts;
    std::ifstream in(package, std::ios::binary);
    if (!in) return fail("cannot read " + package.string());
    // Only the first 64 bytes are read to tell the kind. A shorter file yields a shorter head, and
    // each check below looks only at what is there.
    std::string head(64, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(std::size_t(in.gcount()));
    in.close();

    // This matches an ar archive whose first member is debian-binary; the name follows right after
    // the 8-byte ar signature.
    if (head.starts_with("!<arch>\ndebian-binary")) {
        facts.kind = PackageKind::deb;
        if (auto read = read_deb(package, facts); !read) return std::unexpected(read.error());
        return facts;
    }
    // The literal is split so that \x7f does not take the following E as another hex digit. The
    // AppImage test then looks at the three bytes at offset 8.
    if (head.starts_with("\x7f"
                         "ELF") &&
        head.size() >= 11 && head.substr(8, 3) == "AI\x02"sv) {
        facts.kind = PackageKind::app_image;
        facts.unread = "an AppImage records no version the tool can read";
        return facts;
    }
    if (head.starts_with("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"sv)) {
        facts.kind = PackageKind::msi;
        facts.unread = "the tool does not read an MSI database's ProductVersion property";
        return facts;
    }
    if (head.starts_with("MZ")) {
        auto bytes = read_all(package);
        if (!bytes) return std::unexpected(bytes.error());
        // An NSIS installer's data, after the program, starts with this signature.
        facts.kind = bytes->find("NullsoftInst") != std::string::npos ? PackageKind::nsis_installer
                                                                      : PackageKind::windows_program;
        auto resource = version_resource(*bytes);
        if (!resource) {
            facts.unread = "the Windows program has no version resource";
        } else if (auto version = version_of(*resource)) {
            facts.version = *version;
        } else {
            facts.unread = "its version resource holds no product version";
        }
        return facts;
    }
    // For a kind not read here, `kind` keeps its default and no version is set.
    facts.unread = "the file is not a package of a kind the tool reads";
    return facts;
}

bool kind_fits(PackageKind kind, const std::string& platform) {
    // Each platform key accepts only the kinds listed for it; any other key accepts nothing.
    if (platform == "linux-x86_64-deb") return kind == PackageKind::deb;
    if (platform == "linux-x86_64-appimage") return kind == PackageKind::app_image;
    // Only AppImage and .deb launchers read the plain key, each after its own.
    if (platform == "linux-x86_64") return kind == PackageKind::app_image || kind == PackageKind::deb;
    if (platform == "windows-x86_64-nsis") return kind == PackageKind::nsis_installer;
    if (platform == "windows-x86_64")
        return kind == PackageKind::nsis_installer || kind == PackageKind::windows_program || kind == PackageKind::msi;
    return false;
}

std::string kinds_for(const std::string& platform) {
    if (platform == "linux-x86_64-deb") return "a Debian package (.deb)";
    if (platform == "linux-x86_64-appimage") return "an AppImage";
    if (platform == "linux-x86_64") return "an AppImage or a Debian package (.deb)";
    if (platform == "windows-x86_64-nsis") return "the Windows installer (an NSIS .exe)";
    // Reached by windows-x86_64 and also by any key not named above.
    return "a Windows program (.exe) or installer (.msi)";
}

std::string kind_name(PackageKind kind) {
    switch (kind) {
        case PackageKind::deb: return "a Debian package";
        case PackageKind::app_image: return "an AppImage";
        case PackageKind::nsis_installer: return "an NSIS installer";
        case PackageKind::windows_program: return "a Windows program that is not an NSIS installer";
        case PackageKind::msi: return "an MSI database";
        case PackageKind::other: break;
    }
    // PackageKind::other breaks out of the switch to this text.
    return "neither an AppImage, a .deb nor a Windows program or installer";
}

std::string as_semantic(PackageKind kind, const std::string& recorded) {
    std::string version = recorded;
    if (kind == PackageKind::deb) {
        if (auto colon = version.find(':'); colon != std::string::npos) version.erase(0, colon + 1);
        if (auto dash = version.rfind('-'); dash != std::string::npos) version.erase(dash);
        std::replace(version.begin(), version.end(), '~', '-');
    } else if (version.ends_with(".0") && std::count(version.begin(), version.end(), '.') == 3) {
        version.erase(version.size() - 2);
    }
    return version;
}

}  // namespace quorvel::site
