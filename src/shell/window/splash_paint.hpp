#pragma once
// The start-up splash drawn by the window itself, before the web view exists: the same picture
// as the page's own splash in its first step (logo, studio wordmark, product name, status line,
// bar and version), so that the page's splash takes over without a visible change. Loading the
// web engine and starting its process takes about a second; this picture is on the screen
// within a few tenths of a second of launch instead of a blank window.

#include <string>

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace korvel::shell {

struct SplashLook {
  bool dark = true;
  bool reduced_motion = false;  // the bar shows its still width instead of starting empty
  std::string version;          // "1.1.6", shown as "v1.1.6"
  GdkPixbuf* logo = nullptr;    // any size, drawn at 96 x 96; nothing when absent
};

// The bar's width, in percent of its track, as the page's splash first paints it: empty (it
// grows from there), or its still width when motion is reduced.
double splash_bar_percent(const SplashLook& look);

// Paints the whole splash into a width x height area (in CSS pixels) of the context.
void paint_splash(cairo_t* cr, int width, int height, const SplashLook& look);

}  // namespace korvel::shell
