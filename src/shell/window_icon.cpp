/*
 * Draws the window icon at run time with cairo: a dark rounded tile with an accent border, then a
 * white ring with an accent tail. The drawing is then copied into a GdkPixbuf. The cairo surface
 * and context are freed here, and the returned pixbuf is a new object that the caller owns.
 */
#include "shell/window_icon.hpp"

#include <cmath>

#include <gdk/gdk.h>

namespace quorvel::shell {
namespace {

constexpr int side = 256;

// Traces a closed rounded square from inset to side − inset, one quarter arc per corner, clockwise
// from the top right; with inset 8 and radius 48 the corner centres sit at 56 and 200.
void rounded_square(cairo_t* cr, double inset, double radius) {
    double a = inset, b = side - inset;
    cairo_new_sub_path(cr);
    cairo_arc(cr, b - radius, a + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, b - radius, b - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, a + radius, b - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, a + radius, a + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

}  // namespace

GdkPixbuf* make_window_icon() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(surface);

    // A dark tile with a thin accent border, like the page's buttons.
    rounded_square(cr, 8, 48);
    cairo_set_source_rgba(cr, 0.05, 0.05, 0.07, 0.95);
    // fill_preserve keeps the path, so the stroke below draws the border along the same outline as
    // the fill.
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 6);
    cairo_set_source_rgb(cr, 0.0, 0.855, 1.0);
    cairo_stroke(cr);

    // A "Q": a white ring with an accent tail across its lower right.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 26);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_arc(cr, 122, 120, 64, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.0, 0.855, 1.0);
    cairo_move_to(cr, 150, 150);
    cairo_line_to(cr, 200, 200);
    cairo_stroke(cr);

    cairo_destroy(cr);
    // The pixbuf holds its own copy of the pixels, so the surface can be destroyed right after.
    GdkPixbuf* icon = gdk_pixbuf_get_from_surface(surface, 0, 0, side, side);
    cairo_surface_destroy(surface);
    return icon;
}

}  // namespace quorvel::shell
