// Writes the window icon as the PNG files of a desktop icon theme, so the icon a desktop shows for
// the installed program and the one the window shows come from one drawing.
// Usage: quorvel-icon-maker <folder> <icon name> <size>...
// writes <folder>/<size>x<size>/apps/<icon name>.png for each size.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/window_icon.hpp"

namespace {

int parse_size(std::string_view text) {
    int size = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    if (error != std::errc{} || end != text.data() + text.size()) return 0;
    return size;
}

bool write_png(GdkPixbuf* image, const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
        std::fprintf(stderr, "cannot create %s: %s\n", path.parent_path().c_str(), error.message().c_str());
        return false;
    }
    GError* save_error = nullptr;
    if (!gdk_pixbuf_save(image, path.c_str(), "png", &save_error, nullptr)) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), save_error->message);
        g_error_free(save_error);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <folder> <icon name> <size>...\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const std::string name = argv[2];

    GdkPixbuf* icon = quorvel::shell::make_window_icon();
    if (!icon) {
        std::fprintf(stderr, "the window icon could not be drawn\n");
        return 1;
    }
    const int drawn = gdk_pixbuf_get_width(icon);

    int status = 0;
    for (int i = 3; i < argc && status == 0; ++i) {
        const int size = parse_size(argv[i]);
        // Only scaled down: a larger copy would only be blurred.
        if (size < 1 || size > drawn) {
            std::fprintf(stderr, "size %s is not between 1 and %d\n", argv[i], drawn);
            status = 2;
            break;
        }
        GdkPixbuf* image = size == drawn ? GDK_PIXBUF(g_object_ref(icon))
                                         : gdk_pixbuf_scale_simple(icon, size, size, GDK_INTERP_HYPER);
        const std::string size_folder = std::to_string(size) + "x" + std::to_string(size);
        if (!image || !write_png(image, folder / size_folder / "apps" / (name + ".png"))) status = 1;
        if (image) g_object_unref(image);
    }
    g_object_unref(icon);
    return status;
}
