// Writes the window icon as a Windows .ico file, so the Windows program's icon and the one the
// Linux window shows come from one drawing. A build-machine tool: the Windows build runs it to
// make the file its resources embed.
// Usage: quorvel-ico-maker <file.ico> <size>...
// Each size is one image of the icon group: 256 as PNG (what Windows expects at that size),
// smaller ones as 32-bit bitmaps with an alpha channel, which every Windows reader understands.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "shell/window_icon.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(Bytes& out, std::uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

int parse_size(std::string_view text) {
    int size = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    if (error != std::errc{} || end != text.data() + text.size()) return 0;
    return size;
}

bool png_image(GdkPixbuf* image, Bytes& out) {
    gchar* buffer = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!gdk_pixbuf_save_to_buffer(image, &buffer, &length, "png", &error, nullptr)) {
        std::fprintf(stderr, "cannot encode PNG: %s\n", error->message);
        g_error_free(error);
        return false;
    }
    out.assign(buffer, buffer + length);
    g_free(buffer);
    return true;
}

// A BITMAPINFOHEADER whose height counts the colour rows and the mask rows, the colour rows
// bottom-up in BGRA, then a 1-bit AND mask (all zero: the alpha channel decides).
Bytes bitmap_image(GdkPixbuf* image) {
    const int size = gdk_pixbuf_get_width(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    const int channels = gdk_pixbuf_get_n_channels(image);
    const guchar* pixels = gdk_pixbuf_read_pixels(image);
    const int mask_stride = ((size + 31) / 32) * 4;

    Bytes out;
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(size));
    put32(out, static_cast<std::uint32_t>(size * 2));
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, 0);   // uncompressed
    put32(out, static_cast<std::uint32_t>(size * size * 4 + mask_stride * size));
    for (int i = 0; i < 4; ++i) put32(out, 0);  // resolution and palette: unused
    for (int y = size - 1; y >= 0; --y) {
        const guchar* row = pixels + y * stride;
        for (int x = 0; x < size; ++x) {
            const guchar* p = row + x * channels;
            out.insert(out.end(), {p[2], p[1], p[0], channels == 4 ? p[3] : guchar{255}});
        }
    }
    out.insert(out.end(), static_cast<std::size_t>(mask_stride * size), 0);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <file.ico> <size>...\n", argv[0]);
        return 2;
    }
    GdkPixbuf* icon = quorvel::shell::make_window_icon();
    if (!icon) {
        std::fprintf(stderr, "the window icon could not be drawn\n");
        return 1;
    }
    const int drawn = gdk_pixbuf_get_width(icon);

    std::vector<int> sizes;
    std::vector<Bytes> images;
    int status = 0;
    for (int i = 2; i < argc && status == 0; ++i) {
        const int size = parse_size(argv[i]);
        // The directory stores a size in one byte (0 meaning 256), and a larger copy would only
        // be blurred.
        if (size < 1 || size > drawn || size > 256) {
            std::fprintf(stderr, "size %s is not between 1 and %d\n", argv[i], drawn < 256 ? drawn : 256);
            status = 2;
            break;
        }
        GdkPixbuf* image = size == drawn ? GDK_PIXBUF(g_object_ref(icon))
                                         : gdk_pixbuf_scale_simple(icon, size, size, GDK_INTERP_HYPER);
        if (!image) {
            status = 1;
            break;
        }
        Bytes data;
        if (size == 256) {
            if (!png_image(image, data)) status = 1;
        } else {
            data = bitmap_image(image);
        }
        g_object_unref(image);
        sizes.push_back(size);
        images.push_back(std::move(data));
    }
    g_object_unref(icon);
    if (status != 0) return status;

    Bytes file;
    put16(file, 0);  // reserved
    put16(file, 1);  // an icon (not a cursor)
    put16(file, static_cast<unsigned>(images.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto side = static_cast<std::uint8_t>(sizes[i] == 256 ? 0 : sizes[i]);
        file.insert(file.end(), {side, side, 0, 0});  // width, height, no palette, reserved
        put16(file, 1);
        put16(file, 32);
        put32(file, static_cast<std::uint32_t>(images[i].size()));
        put32(file, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const Bytes& image : images) file.insert(file.end(), image.begin(), image.end());

    std::FILE* out = std::fopen(argv[1], "wb");
    bool written = out && std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (out && std::fclose(out) != 0) written = false;
    if (!written) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
