/*
 * Drives documents_dir() and app_data_dir() through tables of rows. Each row sets or unsets the
 * environment variables it names, may write a user-dirs.dirs file, and compares the function's
 * result with the row's expected path. Each row gets its own Sandbox, and every "{s}" in a row's
 * texts is replaced with that sandbox's path before use, so expected paths line up with the
 * folders the row created. An expected value of none means the function must return no path.
 */
#include "platform/paths.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/sandbox.hpp"
#include "support/scoped_environment.hpp"

namespace quorvel::platform {
namespace {

namespace fs = std::filesystem;
using test::Sandbox;
using Text = std::optional<std::string>;

// In the rows, "{s}" stands for the test's own folder; no value means the variable is unset.

struct DocumentsRow {
    // Label passed to SCOPED_TRACE, so a failure names the row it came from.
    const char* what;
    Text home;
    Text config_home;              ///< XDG_CONFIG_HOME
    // When not empty, the folder is created first and the file is written inside it; the "no
    // user-dirs.dirs" row leaves it empty.
    std::string user_dirs_folder;  ///< where user-dirs.dirs is written; empty: nowhere
    std::string user_dirs;         ///< its content
    // No value means documents_dir() must return an empty optional, as when HOME is unset or empty
    // and a "$HOME/" value cannot be resolved.
    Text expected;
};

// A file as the desktop's own tool writes it.
const std::string written_by_the_desktop =
    "# This file is written by xdg-user-dirs-update\n"
    "# If you want to change or add directories, just edit the line you're\n"
    "# interested in. All local changes will be retained on the next run.\n"
    "# Format is XDG_xxx_DIR=\"$HOME/yyy\", where yyy is a shell-escaped\n"
    "# homedir-relative path, or XDG_xxx_DIR=\"/yyy\", where /yyy is an\n"
    "# absolute path. No other format is supported.\n"
    "# \n"
    "XDG_DESKTOP_DIR=\"$HOME/Escritorio\"\n"
    "XDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n"
    "XDG_TEMPLATES_DIR=\"$HOME/Plantillas\"\n"
    "XDG_PUBLICSHARE_DIR=\"$HOME/Público\"\n"
    "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n"
    "XDG_MUSIC_DIR=\"$HOME/Música\"\n"
    "XDG_PICTURES_DIR=\"$HOME/Imágenes\"\n"
    "XDG_VIDEOS_DIR=\"$HOME/Vídeos\"\n";

// Read together, the rows give the rule. Only $XDG_CONFIG_HOME/user-dirs.dirs is read when that
// variable is an absolute path, else $HOME/.config. Indented lines count, and the last quoted
// XDG_DOCUMENTS_DIR line wins. A "$HOME/" prefix is expanded and absolute values are taken as
// given. Commented, unquoted or relative values fall back to $HOME/Documents.
TEST(DocumentsDir, FollowsTheUsersFolderSettingsOrFallsBackToHome) {
    // clang-format off
    const std::vector<DocumentsRow> rows = {
#ifndef _WIN32
        {"$HOME value, config under HOME", "{s}/home", {}, "{s}/home/.config", written_by_the_desktop,
         "{s}/home/Documentos"},
        {"$HOME value, XDG_CONFIG_HOME set", "{s}/home", "{s}/config", "{s}/config", written_by_the_desktop,
         "{s}/home/Documentos"},
        {"XDG_CONFIG_HOME set, the file only under HOME", "{s}/home", "{s}/config", "{s}/home/.config",
         "XDG_DOCUMENTS_DIR=\"/srv/documentos\"\n", "{s}/home/Documents"},
        {"empty XDG_CONFIG_HOME counts as unset", "{s}/home", "", "{s}/home/.config",
         "XDG_DOCUMENTS_DIR=\"/srv/documentos\"\n", "/srv/documentos"},
        {"relative XDG_CONFIG_HOME is ignored", "{s}/home", "config", "{s}/home/.config",
         "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n", "{s}/home/Documentos"},
        {"absolute value, with blanks and accents", "{s}/home", {}, "{s}/home/.config",
         "XDG_DOCUMENTS_DIR=\"/srv/Mis documentos ñ\"\n", "/srv/Mis documentos ñ"},
        {"relative value refused", "{s}/home", {}, "{s}/home/.config", "XDG_DOCUMENTS_DIR=\"Documentos\"\n",
         "{s}/home/Documents"},
        {"commented line", "{s}/home", {}, "{s}/home/.config", "# XDG_DOCUMENTS_DIR=\"/srv/documentos\"\n",
         "{s}/home/Documents"},
        {"unquoted value refused, as the desktop's own reader does", "{s}/home", {}, "{s}/home/.config",
         "XDG_DOCUMENTS_DIR=/srv/documentos\n", "{s}/home/Documents"},
        {"indented line", "{s}/home", {}, "{s}/home/.config", "  \tXDG_DOCUMENTS_DIR=\"/srv/documentos\"\n",
         "/srv/documentos"},
        {"the last of two lines wins", "{s}/home", {}, "{s}/home/.config",
         "XDG_DOCUMENTS_DIR=\"/srv/primero\"\nXDG_DOCUMENTS_DIR=\"$HOME/Segundo\"\n", "{s}/home/Segundo"},
        {"other folders only", "{s}/home", {}, "{s}/home/.config", "XDG_DESKTOP_DIR=\"$HOME/Escritorio\"\n",
         "{s}/home/Documents"},
        {"no user-dirs.dirs", "{s}/home", {}, "", "", "{s}/home/Documents"},
        {"HOME unset, XDG_CONFIG_HOME set, absolute value", {}, "{s}/config", "{s}/config",
         "XDG_DOCUMENTS_DIR=\"/srv/documentos\"\n", "/srv/documentos"},
        {"HOME unset, XDG_CONFIG_HOME set, $HOME value", {}, "{s}/config", "{s}/config", written_by_the_desktop, {}},
        {"HOME unset, XDG_CONFIG_HOME unset", {}, {}, "", "", {}},
        {"HOME empty", "", {}, "", "", {}},
#endif
        // Windows rows (the Documents known folder) go beside these, in their own block.
    };
    // clang-format on
    for (const auto& row : rows) {
        // All rows share one EXPECT, so the trace is what tells their failures apart.
        SCOPED_TRACE(row.what);
        // A fresh sandbox per row, removed with everything the row wrote when the iteration ends.
        Sandbox sandbox;
        test::ScopedEnvironment environment;
        // Keeps "no value" as no value and "" as an empty string; for example "{s}/home" becomes
        // the sandbox's path followed by "/home".
        auto expand = [&](const Text& text) { return text ? Text(sandbox.expand(*text)) : Text(); };
        // Both variables are assigned on every row, unset included, so nothing from the host's own
        // environment decides a row.
        environment.assign("HOME", expand(row.home));
        environment.assign("XDG_CONFIG_HOME", expand(row.config_home));
        if (!row.user_dirs_folder.empty()) {
            // The expanded text is UTF-8, so utf8_path is used to read it as UTF-8 rather than in
            // the ANSI code page.
            const auto folder = test::utf8_path(sandbox.expand(row.user_dirs_folder));
            fs::create_directories(folder);
            // Written as raw bytes, so the content reaches the reader exactly as in the row, "\n"
            // endings included.
            test::write_bytes(folder / "user-dirs.dirs", row.user_dirs);
        }
        // The expectation is expanded the same way, so a missing expectation stays missing and the
        // check covers presence as well as the path.
        EXPECT_EQ(documents_dir(), expand(row.expected));
    }
}

// Each optional field is one environment variable; no value means it is unset for the row.
struct AppDataRow {
    const char* what;
    Text appdata;
    Text data_home;  ///< XDG_DATA_HOME
    Text home;
    Text expected;
};

// The rows give the order. A non-empty APPDATA wins everywhere. On POSIX an absolute XDG_DATA_HOME
// comes next, then HOME with .local/share appended. An empty HOME, or nothing set at all, gives no
// path.
TEST(AppDataDir, TakesAppdataThenTheUsersDataFolder) {
    // clang-format off
    const std::vector<AppDataRow> rows = {
        {"APPDATA wins", "{s}/Datos de aplicación ñ", "{s}/data", "{s}/home", "{s}/Datos de aplicación ñ"},
        {"empty APPDATA and nothing else", "", {}, {}, {}},
        {"none set", {}, {}, {}, {}},
#ifndef _WIN32
        {"empty APPDATA counts as unset", "", "{s}/data", "{s}/home", "{s}/data"},
        {"XDG_DATA_HOME before HOME", {}, "{s}/data", "{s}/home", "{s}/data"},
        {"XDG_DATA_HOME without HOME", {}, "{s}/data", {}, "{s}/data"},
        {"empty XDG_DATA_HOME counts as unset", {}, "", "{s}/home", "{s}/home/.local/share"},
        {"relative XDG_DATA_HOME is ignored", {}, "data", "{s}/home", "{s}/home/.local/share"},
        {"HOME only", {}, {}, "{s}/home", "{s}/home/.local/share"},
        {"empty HOME", {}, {}, "", {}},
#else
        // Read wide: letters outside the ANSI code page and beyond the BMP arrive whole.
        {"APPDATA beyond the ANSI code page", "{s}/Данные 数据 𝄞", {}, {}, "{s}/Данные 数据 𝄞"},
#endif
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Sandbox sandbox;
        test::ScopedEnvironment environment;
        auto expand = [&](const Text& text) { return text ? Text(sandbox.expand(*text)) : Text(); };
        // All three variables are set or unset on every row, so the host's own APPDATA or HOME
        // cannot leak into the result.
        environment.assign("APPDATA", expand(row.appdata));
        environment.assign("XDG_DATA_HOME", expand(row.data_home));
        environment.assign("HOME", expand(row.home));
        EXPECT_EQ(app_data_dir(), expand(row.expected));
    }
}

}  // namespace
}  // namespace quorvel::platform
