#include "installer/extract_archive.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "installer/streamed_unpack.hpp"
#include "support/zip_builder.hpp"

namespace quorvel::installer {
namespace {

namespace fs = std::filesystem;
using test::ZipEntry;
using test::ZipMethod;

/// A path from UTF-8 text on every system (a plain std::string is read in the ANSI code page on
/// Windows).
fs::path utf8_path(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

/// A path as UTF-8 text with "/" between its names.
std::string generic_utf8(const fs::path& path) {
    const auto text = path.generic_u8string();
    return {text.begin(), text.end()};
}

std::string read_all(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void write_all(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Text that deflate shrinks but that spans many of the reader's pieces.
std::string long_text(std::size_t size) {
    std::string text;
    unsigned state = 12345;
    while (text.size() < size) {
        state = state * 1103515245 + 12345;
        text += "línea " + std::to_string(state >> 8) + "\n";
    }
    text.resize(size);
    return text;
}

// Long contents are listed by size and hash: a failure then prints a line, not two megabytes.
std::string shown(const std::string& content) {
    if (content.size() <= 64) return content;
    std::uint64_t hash = 14695981039346656037u;  // FNV-1a
    for (unsigned char c : content) hash = (hash ^ c) * 1099511628211u;
    std::ostringstream text;
    text << content.size() << " bytes, FNV-1a " << std::hex << hash;
    return text.str();
}

// Marks every entry as encrypted (bit 0 of the general purpose flags, in its local header and in
// the central directory), as a ZIP tool given a password does.
void mark_encrypted(const fs::path& archive) {
    std::string bytes = read_all(archive);
    for (const auto& [signature, flags_at] :
         {std::pair{std::string("PK\x03\x04"), 6}, {std::string("PK\x01\x02"), 8}}) {
        for (auto at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1))
            bytes[at + flags_at] |= 0x01;
    }
    write_all(archive, bytes);
}

// Flips the first byte of `content` where it lies stored in the archive.
void flip_stored(const fs::path& archive, const std::string& content) {
    std::string bytes = read_all(archive);
    const auto at = bytes.find(content);
    ASSERT_NE(at, std::string::npos);
    bytes[at] ^= 0x20;
    write_all(archive, bytes);
}

#ifndef _WIN32
// Replaces the archive with one the zip tool makes from `files`; a script ("#!") is made executable.
void zip_tool(const fs::path& archive, const std::string& options, const std::map<std::string, std::string>& files) {
    const fs::path source = archive.parent_path().parent_path() / "zip-source";
    for (const auto& [name, content] : files) {
        fs::create_directories((source / name).parent_path());
        write_all(source / name, content);
        if (content.starts_with("#!")) fs::permissions(source / name, fs::perms::owner_exec, fs::perm_options::add);
    }
    fs::remove(archive);
    std::string command = "cd '" + source.string() + "' && zip -q " + options + " '" + archive.string() + "'";
    for (const auto& [name, content] : files) command += " '" + name + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    fs::remove_all(source);
}
#endif

struct Case {
    std::string title;
    std::vector<ZipEntry> entries;
    /// Changes or replaces the built archive.
    std::function<void(const fs::path& archive)> prepare;
    /// Present in the instance folder before the extraction; a name ending in "/" is a folder.
    std::map<std::string, std::string> existing;
    /// Links made in the instance folder before the extraction, after `existing`: name to target,
    /// a symbolic link with the target as written, a hard link to the existing file of that name.
    std::map<std::string, std::string> symbolic_links;
    std::map<std::string, std::string> hard_links;
    /// Every file and folder under the sandbox afterwards (act.zip left out): paths relative to
    /// the sandbox, the instance folder called "inst", folders ending in "/", symbolic links ending
    /// in "@", contents as `shown` gives them.
    std::map<std::string, std::string> after;
    /// The files with an execute bit afterwards (checked where files have one).
    std::set<std::string> executable;
    /// Paths (UTF-8, relative ones from the current folder) where nothing may be afterwards.
    std::vector<std::string> absent;
    /// Empty for success; otherwise the failure text begins with this.
    std::string error;
    /// `error` is the system's text, which is checked where it is POSIX's.
    bool system_text = false;
    /// Whose file-name rules the extraction follows; the system's when not given.
    std::optional<platform::FileNameStyle> names;
    /// Holds what only act.zip's reader follows (a link entry): unpacked as it downloads, it falls
    /// back to that reading. A case that fails falls back too.
    bool read_whole = false;
};

/// Unpacks the instance folder's act.zip, or fails.
using Unpack = std::function<Result<>(const std::string& instance_folder, platform::FileNameStyle names)>;

// The sandbox holds the instance folder, whose name has a blank and letters outside ASCII, and
// the current folder "here", so a write that escapes the instance folder (or lands beside the
// current folder, as a name like "C:x" would on Windows) is still seen.
class ExtractArchive : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh name, so that other runs of these tests at the same time never share it.
        sandbox_ = fs::temp_directory_path() / ("quorvel-extract-" + std::to_string(std::random_device{}()));
        before_ = fs::current_path();
    }
    void TearDown() override {
        fs::current_path(before_);
        fs::remove_all(sandbox_);
    }

    static constexpr std::string_view instance_name = "Mi Pack ñ 日本";
    fs::path instance() const { return sandbox_ / utf8_path(instance_name); }

    // Makes the sandbox afresh and enters its current folder.
    void renew() {
        fs::current_path(before_);
        fs::remove_all(sandbox_);
        fs::create_directories(instance());
        fs::create_directories(sandbox_ / "here");
        fs::current_path(sandbox_ / "here");
    }

    std::map<std::string, std::string> listing() const {
        const std::string instance_prefix(instance_name);
        std::map<std::string, std::string> found;
        for (const auto& item : fs::recursive_directory_iterator(sandbox_)) {
            std::string relative = generic_utf8(item.path().lexically_relative(sandbox_));
            if (relative.starts_with(instance_prefix)) relative.replace(0, instance_prefix.size(), "inst");
            if (relative == "inst" || relative == "inst/act.zip" || relative == "here") continue;
            if (item.is_symlink())
                found[relative + "@"] = generic_utf8(fs::read_symlink(item.path()));
            else if (item.is_directory())
                found[relative + "/"] = "";
            else
                found[relative] = shown(read_all(item.path()));
        }
        return found;
    }

    void check(Case c, const Unpack& unpack);

    std::set<std::string> executables() const {
        std::set<std::string> found;
        for (const auto& item : fs::recursive_directory_iterator(instance())) {
            if (!item.is_regular_file() || item.path().filename() == "act.zip") continue;
            if ((item.status().permissions() & fs::perms::owner_exec) != fs::perms::none)
                found.insert("inst/" + generic_utf8(item.path().lexically_relative(instance())));
        }
        return found;
    }

    fs::path sandbox_;
    fs::path before_;
};

const std::string big = long_text(1'000'000);

const std::vector<Case> cases = {
    Case{.title = "every_method_in_archive_order",
         .entries = {{.name = "stored.txt", .data = "guardado", .method = ZipMethod::stored},
                     {.name = "deflate.txt", .data = big, .method = ZipMethod::deflate},
                     {.name = "bzip2.txt", .data = big, .method = ZipMethod::bzip2},
                     {.name = "zstd.txt", .data = big, .method = ZipMethod::zstd},
                     {.name = "empty.txt", .data = "", .method = ZipMethod::deflate},
                     {.name = "same.txt", .data = "first"},
                     {.name = "same.txt", .data = "second"}},
         .after = {{"inst/stored.txt", "guardado"},
                   {"inst/deflate.txt", shown(big)},
                   {"inst/bzip2.txt", shown(big)},
                   {"inst/zstd.txt", shown(big)},
                   {"inst/empty.txt", ""},
                   {"inst/same.txt", "second"}}},
    Case{.title = "folders_from_entries_both_separators_and_missing_ones",
         .entries = {{.name = "minecraft/versioncl.txt", .data = "1.2"},
                     {.name = "mods\\", .method = ZipMethod::stored},
                     {.name = "config\\deep\\a.cfg", .data = "a=1"},
                     {.name = "empty/", .method = ZipMethod::stored, .unix_mode = 040755},
                     // UTF-8 names, read while the process keeps the "C" locale; on Windows they
                     // are made through the wide calls, whatever the ANSI code page holds.
                     {.name = "canción/ñandú.txt", .data = "ñ"},
                     {.name = "mods/Canción ñ.jar", .data = "jar"},
                     {.name = "mods\\日本語 𝄞.txt", .data = "cjk"}},
         .after = {{"inst/minecraft/", ""},
                   {"inst/minecraft/versioncl.txt", "1.2"},
                   {"inst/mods/", ""},
                   {"inst/config/", ""},
                   {"inst/config/deep/", ""},
                   {"inst/config/deep/a.cfg", "a=1"},
                   {"inst/empty/", ""},
                   {"inst/mods/Canción ñ.jar", "jar"},
                   {"inst/mods/日本語 𝄞.txt", "cjk"},
                   {"inst/canción/", ""},
                   {"inst/canción/ñandú.txt", "ñ"}}},
    Case{.title = "names_leaving_the_folder_are_skipped",
         .entries = {{.name = "../evil.txt", .data = "x"},
                     {.name = "..\\evil2.txt", .data = "x"},
                     {.name = "a/../../evil3.txt", .data = "x"},
                     {.name = "a\\..\\..\\evil4.txt", .data = "x"},
                     {.name = "{sandbox}/abs.txt", .data = "x"},
                     {.name = "\\\\server\\share\\x.txt", .data = "x"},
                     {.name = "\\\\?\\C:\\quorvel-escape-1.txt", .data = "x"},
                     {.name = "C:\\quorvel-escape-2.txt", .data = "x"},
                     {.name = "C:/quorvel-escape-3.txt", .data = "x"},
                     {.name = "C:x.txt", .data = "x"},
                     {.name = "\\quorvel-escape-4.txt", .data = "x"},
                     {.name = "/quorvel-escape-5.txt", .data = "x"},
                     {.name = "../", .method = ZipMethod::stored},
                     {.name = "..\\up\\", .method = ZipMethod::stored},
                     {.name = "kept.txt", .data = "ok"}},
         .after = {{"inst/kept.txt", "ok"}},
         // The root of the current drive on Windows, of the file system elsewhere.
         .absent = {"C:/quorvel-escape-1.txt", "C:/quorvel-escape-2.txt", "C:/quorvel-escape-3.txt",
                    "/quorvel-escape-4.txt", "/quorvel-escape-5.txt"}},
    Case{.title = "existing_files_overwritten_or_left_alone",
         .entries = {{.name = "over.txt", .data = "new"}, {.name = "sub/", .method = ZipMethod::stored}},
         .existing = {{"over.txt", "old and longer"}, {"keep.txt", "mine"}, {"sub/", ""}},
         .after = {{"inst/over.txt", "new"}, {"inst/keep.txt", "mine"}, {"inst/sub/", ""}}},
    Case{.title = "links_become_files_and_execute_bits_are_kept",
         .entries = {{.name = "mc.exe", .data = "#!/bin/sh\n", .unix_mode = 0100755},
                     {.name = "owner-only", .data = "x", .unix_mode = 0100700},
                     {.name = "plain", .data = "x", .unix_mode = 0100644},
                     {.name = "from-dos", .data = "x"},
                     {.name = "link", .data = "../../etc/passwd", .method = ZipMethod::stored, .unix_mode = 0120777}},
         .after = {{"inst/mc.exe", "#!/bin/sh\n"},
                   {"inst/owner-only", "x"},
                   {"inst/plain", "x"},
                   {"inst/from-dos", "x"},
                   {"inst/link", "../../etc/passwd"}},
         .executable = {"inst/mc.exe", "inst/owner-only"},
         .read_whole = true},
#ifndef _WIN32
    // Only POSIX has the zip program here.
    Case{.title = "an_archive_from_the_zip_tool",
         .prepare =
             [](const fs::path& archive) {
                 zip_tool(archive, "-r -Z bzip2",
                          {{"mc.exe", "#!/bin/sh\nexit 0\n"}, {"minecraft/versioncl.txt", "2.0\n"}});
             },
         .after = {{"inst/mc.exe", "#!/bin/sh\nexit 0\n"},
                   {"inst/minecraft/", ""},
                   {"inst/minecraft/versioncl.txt", "2.0\n"}},
         .executable = {"inst/mc.exe"}},
#endif
    Case{.title = "empty_file_is_no_zip",
         .prepare = [](const fs::path& archive) { write_all(archive, ""); },
         .error = "Unrecognized archive format"},
    Case{.title = "other_content_is_no_zip",
         .prepare = [](const fs::path& archive) { write_all(archive, "<html>404</html>"); },
         .error = "Unrecognized archive format"},
    Case{.title = "missing_archive",
         .prepare = [](const fs::path& archive) { fs::remove(archive); },
         .error = "No such file or directory",
         .system_text = true},
    Case{.title = "encrypted_entry",
         .entries = {{.name = "secret.txt", .data = "more than the 12-byte header", .method = ZipMethod::stored}},
         .prepare = mark_encrypted,
         .error = "Passphrase required for this entry"},
    Case{.title = "unsupported_method_fails_before_its_file_is_made",
         .entries = {{.name = "first.txt", .data = "ok"},
                     {.name = "w.bin", .data = "abc", .method = static_cast<ZipMethod>(97)}},
         .after = {{"inst/first.txt", "ok"}},
         .error = "Unsupported ZIP compression method (97: wav-pack)"},
    Case{.title = "crc_mismatch_fails_keeping_what_came_before_and_the_old_damaged_file",
         .entries = {{.name = "first.txt", .data = "ok"},
                     {.name = "damaged.txt", .data = "contenido guardado", .method = ZipMethod::stored},
                     {.name = "never.txt", .data = "x"}},
         .prepare = [](const fs::path& archive) { flip_stored(archive, "contenido guardado"); },
         .existing = {{"damaged.txt", "versión anterior"}},
         .after = {{"inst/first.txt", "ok"}, {"inst/damaged.txt", "versión anterior"}},
         .error = "ZIP bad CRC: "},
    Case{.title = "failed_update_keeps_the_old_marker_though_the_new_one_came_first",
         .entries = {{.name = "minecraft/versioncl.txt", .data = "2.0"},
                     {.name = "mods/a.jar", .data = "A"},
                     {.name = "mods/b.jar", .data = "contenido guardado", .method = ZipMethod::stored}},
         .prepare = [](const fs::path& archive) { flip_stored(archive, "contenido guardado"); },
         .existing = {{"minecraft/", ""}, {"minecraft/versioncl.txt", "1.0"}},
         .after = {{"inst/minecraft/", ""},
                   {"inst/minecraft/versioncl.txt", "1.0"},
                   {"inst/mods/", ""},
                   {"inst/mods/a.jar", "A"}},
         .error = "ZIP bad CRC: "},
    Case{.title = "failed_first_install_leaves_no_marker",
         .entries = {{.name = "minecraft\\.\\versioncl.txt", .data = "2.0"},
                     {.name = "mc.exe", .data = "x", .method = static_cast<ZipMethod>(97)}},
         .after = {{"inst/minecraft/", ""}},
         .error = "Unsupported ZIP compression method"},
#ifndef _WIN32
    // Links that a user may make without privileges are POSIX's.
    Case{.title = "links_in_the_folder_are_never_followed",
         .entries = {{.name = "options.txt", .data = "del pack"},
                     {.name = "saves/world.dat", .data = "w"},
                     {.name = "saves/sub/", .method = ZipMethod::stored},
                     {.name = "config/saves/x.cfg", .data = "x"},
                     {.name = "kept.txt", .data = "ok"}},
         .existing = {{"../outside.txt", "mío"}, {"../outside-saves/", ""}, {"config/", ""}},
         .symbolic_links = {{"options.txt", "../outside.txt"},
                            {"saves", "../outside-saves"},
                            {"config/saves", "../../outside-saves"}},
         .after = {{"outside.txt", "mío"},
                   {"outside-saves/", ""},
                   {"inst/options.txt@", "../outside.txt"},
                   {"inst/saves@", "../outside-saves"},
                   {"inst/config/", ""},
                   {"inst/config/saves@", "../../outside-saves"},
                   {"inst/kept.txt", "ok"}}},
#endif
#ifndef _WIN32
    // Left as a link, the marker would never be replaced and every run would install again.
    Case{.title = "a_marker_left_as_a_link_is_replaced_and_what_it_led_to_kept",
         .entries = {{.name = "minecraft/versioncl.txt", .data = "2.0"}, {.name = "mods/a.jar", .data = "A"}},
         .existing = {{"../outside-marker.txt", "1.0"}, {"minecraft/", ""}},
         .symbolic_links = {{"minecraft/versioncl.txt", "../../outside-marker.txt"}},
         .after = {{"outside-marker.txt", "1.0"},
                   {"inst/minecraft/", ""},
                   {"inst/minecraft/versioncl.txt", "2.0"},
                   {"inst/mods/", ""},
                   {"inst/mods/a.jar", "A"}}},
    Case{.title = "a_marker_left_as_a_dangling_link_is_replaced",
         .entries = {{.name = "minecraft\\versioncl.txt", .data = "2.0"}},
         .existing = {{"minecraft/", ""}},
         .symbolic_links = {{"minecraft/versioncl.txt", "../../missing.txt"}},
         .after = {{"inst/minecraft/", ""}, {"inst/minecraft/versioncl.txt", "2.0"}},
         .absent = {"../missing.txt"}},
    // Device names are ordinary names on POSIX.
    Case{.title = "posix_names_take_what_windows_refuses",
         .entries = {{.name = "mods/nul.txt", .data = "x"}, {.name = "name.", .data = "y"}},
         .after = {{"inst/mods/", ""}, {"inst/mods/nul.txt", "x"}, {"inst/name.", "y"}},
         .names = platform::FileNameStyle::posix},
#endif
    // Windows matches the marker's name without regard to case: in other letters it still waits
    // for the rest, so a failed update keeps the old marker there too.
    Case{.title = "windows_marker_in_other_letters_waits_until_everything_else_is_in_place",
         .entries = {{.name = "Minecraft/VersionCL.txt", .data = "2.0"},
                     {.name = "mods/a.jar", .data = "A"},
                     {.name = "mods/b.jar", .data = "contenido guardado", .method = ZipMethod::stored}},
         .prepare = [](const fs::path& archive) { flip_stored(archive, "contenido guardado"); },
         .existing = {{"Minecraft/", ""}, {"Minecraft/VersionCL.txt", "1.0"}},
         .after = {{"inst/Minecraft/", ""},
                   {"inst/Minecraft/VersionCL.txt", "1.0"},
                   {"inst/mods/", ""},
                   {"inst/mods/a.jar", "A"}},
         .error = "ZIP bad CRC: ",
         .names = platform::FileNameStyle::windows},
    Case{.title = "windows_marker_in_other_letters_is_put_in_place_last",
         .entries = {{.name = "MINECRAFT/versioncl.TXT", .data = "2.0"}, {.name = "mc.exe", .data = "x"}},
         .after = {{"inst/MINECRAFT/", ""}, {"inst/MINECRAFT/versioncl.TXT", "2.0"}, {"inst/mc.exe", "x"}},
         .names = platform::FileNameStyle::windows},
    // Windows could neither open nor remove such an entry afterwards: the install stops there,
    // naming it, before anything is made for it.
    Case{.title = "windows_refuses_a_device_name_naming_the_entry",
         .entries = {{.name = "first.txt", .data = "ok"},
                     {.name = "mods/Nul.txt", .data = "x"},
                     {.name = "never.txt", .data = "x"}},
         .after = {{"inst/first.txt", "ok"}},
         .error = "El archivo trae una entrada cuyo nombre Windows no puede abrir ni borrar: mods/Nul.txt",
         .names = platform::FileNameStyle::windows},
    Case{.title = "windows_refuses_a_folder_entry_ending_in_a_dot",
         .entries = {{.name = "saves/world./", .method = ZipMethod::stored}, {.name = "never.txt", .data = "x"}},
         .error = "El archivo trae una entrada cuyo nombre Windows no puede abrir ni borrar: saves/world./",
         .names = platform::FileNameStyle::windows},
    Case{.title = "windows_refuses_a_file_ending_in_a_blank",
         .entries = {{.name = "config/options.txt ", .data = "x"}},
         .error = "El archivo trae una entrada cuyo nombre Windows no puede abrir ni borrar: config/options.txt ",
         .names = platform::FileNameStyle::windows},
    // The lock that keeps other launchers out stays the file they lock.
    Case{.title = "an_entry_never_replaces_the_instance_lock",
         .entries = {{.name = ".quorvel-play.lock", .data = "x"}, {.name = "after.txt", .data = "ok"}},
         .existing = {{".quorvel-play.lock", ""}},
         .after = {{"inst/.quorvel-play.lock", ""}, {"inst/after.txt", "ok"}}},
    Case{.title = "hard_linked_file_is_replaced_and_its_twin_kept",
         .entries = {{.name = "linked.txt", .data = "nuevo"}},
         .existing = {{"../twin.txt", "compartido"}},
         .hard_links = {{"linked.txt", "../twin.txt"}},
         .after = {{"twin.txt", "compartido"}, {"inst/linked.txt", "nuevo"}}},
    Case{.title = "an_entry_never_replaces_the_archive_being_read",
         .entries = {{.name = "act.zip", .data = "x"}, {.name = "after.txt", .data = "ok"}},
         .after = {{"inst/after.txt", "ok"}}},
    Case{.title = "damaged_entry_header",
         .entries = {{.name = "a.txt", .data = "x"}},
         .prepare = [](const fs::path& archive) { flip_stored(archive, "PK\x03\x04"); },
         .error = "Damaged Zip archive"},
    Case{.title = "file_over_an_existing_folder",
         .entries = {{.name = "taken", .data = "x"}},
         .existing = {{"taken/", ""}},
         .after = {{"inst/taken/", ""}},
         .error = "Is a directory"},
    Case{.title = "folder_over_an_existing_file",
         .entries = {{.name = "taken/inner.txt", .data = "x"}},
         .existing = {{"taken", "file"}},
         .after = {{"inst/taken", "file"}},
         .error = "Not a directory",
         .system_text = true},
};

// Sets the case's instance folder up, unpacks its archive with `unpack` and checks what it left.
void ExtractArchive::check(Case c, const Unpack& unpack) {
    SCOPED_TRACE(c.title);
    renew();
    for (auto& entry : c.entries) {
        // "{sandbox}" stands for this run's sandbox, so an absolute name points somewhere checked.
        if (auto at = entry.name.find("{sandbox}"); at != std::string::npos)
            entry.name.replace(at, 9, generic_utf8(sandbox_));
    }
    for (const auto& [name, content] : c.existing) {
        if (name.ends_with("/"))
            fs::create_directories(instance() / utf8_path(name));
        else
            write_all(instance() / utf8_path(name), content);
    }
    for (const auto& [name, target] : c.symbolic_links) fs::create_symlink(target, instance() / name);
    for (const auto& [name, target] : c.hard_links) fs::create_hard_link(instance() / target, instance() / name);
    const fs::path archive = instance() / "act.zip";
    test::write_zip(archive, c.entries);
    if (c.prepare) c.prepare(archive);
    const std::string archive_bytes = read_all(archive);

    const auto result = unpack(generic_utf8(instance()), c.names.value_or(platform::system_file_name_style()));

    if (c.error.empty()) {
        EXPECT_TRUE(result) << result.error().text;
    } else {
        EXPECT_FALSE(result);
#ifdef _WIN32
        if (c.system_text) c.error.clear();
#endif
        if (!result) {
            EXPECT_THAT(result.error().text, ::testing::StartsWith(c.error));
        }
    }
    EXPECT_EQ(listing(), c.after);
#ifndef _WIN32
    EXPECT_EQ(executables(), c.executable);
#endif
    for (const auto& path : c.absent) EXPECT_FALSE(fs::exists(utf8_path(path))) << path;
    EXPECT_TRUE(read_all(archive) == archive_bytes) << "the archive being read is never written";
}

TEST_F(ExtractArchive, WritesTheArchiveIntoTheInstanceFolder) {
    for (const Case& c : cases)
        check(c,
              [](const std::string& folder, platform::FileNameStyle names) { return extract_archive(folder, names); });
}

// The same archives given as a download gives them, in uneven pieces (a byte at a time across some
// headers, large ones inside data), and unpacked from act.zip only where that falls back: the
// instance folder ends as the extraction leaves it, no temporary stays, and an archive as the
// makers' tool writes it never falls back.
TEST_F(ExtractArchive, UnpackingWhileDownloadingEndsAsTheExtractionDoes) {
    for (const Case& c : cases) {
        std::optional<StreamedOutcome> outcome;
        check(c, [&](const std::string& folder, platform::FileNameStyle names) -> Result<> {
            const std::string bytes = read_all(utf8_path(folder) / "act.zip");
            {
                StreamedUnpack streamed(folder, names);
                const std::size_t sizes[] = {1, 7, 65536, 3, 4096, 2};
                for (std::size_t at = 0, i = 0; at < bytes.size(); ++i) {
                    const std::size_t size = std::min(sizes[i % std::size(sizes)], bytes.size() - at);
                    streamed.take(std::span<const char>(bytes).subspan(at, size));
                    at += size;
                }
                auto finished = streamed.finish();
                if (!finished) return std::unexpected(finished.error());
                outcome = *finished;
            }
            if (outcome == StreamedOutcome::installed) return {};
            return extract_archive(folder, names);
        });
        if (c.error.empty() && !c.read_whole) {
            EXPECT_EQ(outcome, StreamedOutcome::installed) << c.title;
        }
    }
}

}  // namespace
}  // namespace quorvel::installer
