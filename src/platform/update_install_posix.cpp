/*
 * Implements the update interface for Linux. The platform key is fixed at compile time by the
 * architecture. AppImage detection checks APPIMAGE and APPDIR against the real path of the running
 * executable. The cache folder follows the XDG rule. Replacement is chmod, then rename, then a
 * folder fsync. Opening a file goes through GIO's default application, and the Windows installer
 * always fails here.
 */
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "base/errno_text.hpp"
#include "platform/update_install.hpp"

namespace quorvel::platform {
namespace {

std::optional<std::string> non_empty_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::string update_platform_key() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__i386__)
    return "linux-i686";
#else
    return "linux-unknown";
#endif
}

std::optional<std::filesystem::path> app_image_of(const char* appimage, const char* appdir,
                                                  const std::filesystem::path& executable) {
    if (!appimage || !*appimage || !appdir || !*appdir) return std::nullopt;
    std::error_code error;
    std::filesystem::path image(appimage);
    // symlink_status makes APPIMAGE naming a symlink count as not a regular file.
    if (!image.is_absolute() || !std::filesystem::is_regular_file(std::filesystem::symlink_status(image, error)))
        return std::nullopt;
    // canonical fails unless APPDIR exists.
    const auto contents = std::filesystem::canonical(appdir, error);
    if (error) return std::nullopt;
    // weakly_canonical resolves what exists and keeps any missing tail.
    const auto running = std::filesystem::weakly_canonical(executable, error);
    if (error) return std::nullopt;
    auto inside = running.lexically_relative(contents);
    // A result starting with ".." lies outside, "." is the folder itself, and empty means no
    // common base. For example, /tmp/m/usr/bin/app under /tmp/m gives "usr/bin/app", which is
    // kept.
    if (inside.empty() || *inside.begin() == ".." || inside == ".") return std::nullopt;
    return image;
}

std::optional<std::filesystem::path> running_app_image() {
    std::error_code error;
    // The link names the binary actually running.
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return app_image_of(std::getenv("APPIMAGE"), std::getenv("APPDIR"), executable);
}

std::optional<std::filesystem::path> user_cache_dir() {
    // A relative XDG_CACHE_HOME is ignored and falls through to HOME.
    if (auto cache = non_empty_env("XDG_CACHE_HOME"); cache && cache->starts_with('/'))
        return std::filesystem::path(*cache);
    if (auto home = non_empty_env("HOME")) return std::filesystem::path(*home) / ".cache";
    return std::nullopt;
}

Result<> replace_with_executable(const std::filesystem::path& replacement, const std::filesystem::path& target) {
    // Made executable before the rename, so the target name never shows a non-executable file.
    if (::chmod(replacement.c_str(), 0755) != 0) return fail(errno_text(errno));
    if (::rename(replacement.c_str(), target.c_str()) != 0) return fail(errno_text(errno));
    // The rename lasts only once the folder's entry is on the disk.
    int folder =
        ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failed open or fsync is not reported, since the rename has already happened.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

Result<> open_with_default_handler(const std::filesystem::path& file) {
    GFile* gfile = g_file_new_for_path(file.c_str());
    char* uri = g_file_get_uri(gfile);
    g_object_unref(gfile);
    GError* error = nullptr;
    gboolean opened = g_app_info_launch_default_for_uri(uri, nullptr, &error);
    g_free(uri);
    if (opened) return {};
    // GIO may fail without setting an error, hence the fallback text.
    std::string text = error ? error->message : "no application opens this file";
    if (error) g_error_free(error);
    return fail(text);
}

Result<> start_passive_installer(const std::filesystem::path&, bool) {
    return fail("a Windows installer cannot run here");
}

}  // namespace quorvel::platform
