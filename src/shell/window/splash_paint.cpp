/*
 * Draws the startup splash with cairo and Pango to match the page's own splash styles. The result
 * is a centred column (logo with a blurred drop shadow, studio line, gradient-filled product name,
 * first status text and a progress track), plus the version in the bottom-right corner.
 * paint_splash picks the dark or light palette, measures the three column texts first so the
 * column's total height can be centred, then walks y down the column, adding each box and its
 * margins. text() and text_at() rebuild the page's line boxes from rounded, unhinted font metrics,
 * so baselines land on the same whole pixels. splash_bar_percent decides how much of the track
 * starts filled.
 */
#include "shell/window/splash_paint.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gdk/gdk.h>
#include <pango/pangocairo.h>

#include "shell/window/gobject.hpp"

namespace korvel::shell {

namespace {

struct Colour {
  double red, green, blue, alpha;
};

// Turns 0–255 channels into cairo's 0–1 range; for example, 0x0a gives 10 / 255 ≈ 0.039.
constexpr Colour rgb(int red, int green, int blue, double alpha = 1.0) {
  return {red / 255.0, green / 255.0, blue / 255.0, alpha};
}

struct Palette {
  Colour background, studio, product_top, product_bottom, status, track, version, shadow;
  double shadow_offset;  // the logo's drop shadow: downwards, in px
  double shadow_blur;    // its blur radius, in px (twice the Gaussian's deviation)
};

// The page's splash styles, dark and light.
constexpr Palette kDark{rgb(0x16, 0x18, 0x1c),
                        rgb(236, 237, 240, 0.55),
                        rgb(0xec, 0xed, 0xf0),
                        rgb(0x9c, 0xa3, 0xaf),
                        rgb(236, 237, 240, 0.55),
                        rgb(255, 255, 255, 0.08),
                        rgb(236, 237, 240, 0.22),
                        rgb(0, 0, 0, 0.45),
                        10,
                        28};
constexpr Palette kLight{rgb(0xf5, 0xf6, 0xf8),
                         rgb(26, 29, 35, 0.72),
                         rgb(0x1a, 0x1d, 0x23),
                         rgb(0x5c, 0x63, 0x6e),
                         rgb(26, 29, 35, 0.55),
                         rgb(0, 0, 0, 0.1),
                         rgb(26, 29, 35, 0.3),
                         rgb(26, 29, 35, 0.16),
                         8,
                         22};
// The filled part of the track runs from kBarStart at its left end to kBarEnd at its right end,
// the same in both palettes.
constexpr Colour kBarStart = rgb(0x0a, 0x84, 0xff);
constexpr Colour kBarEnd = rgb(0x5e, 0xb1, 0xff);

// Texts, upper-cased as the page's styles show them.
constexpr const char* kStudioText = "VELMORA STUDIO";
constexpr const char* kProductText = "KORVEL";
constexpr const char* kFirstStatus = "Đang khởi động…";
constexpr const char* kFontFamily = "system-ui, sans-serif";

// The column, top to bottom (px).
constexpr double kLogoSize = 96;
// Together with the measured text heights, these sizes add up to the column height in
// paint_splash; changing one moves everything below it and shifts the centring.
constexpr double kBrandGap = 14;
constexpr double kStudioPx = 13;
// Letter spacing in em, turned into px by multiplying with kStudioPx: 13 × 0.22 = 2.86 px.
constexpr double kStudioSpacingEm = 0.22;
constexpr double kBrandMarginBottom = 18;
constexpr double kProductPx = 46;
// The product box is 46 × 1.3 = 59.8 px tall, fixed by this line height rather than by the font's
// metrics.
constexpr double kProductLineHeight = 1.3;
constexpr double kProductPaddingBottom = 4;
constexpr double kStatusPx = 12;
constexpr double kStatusMarginTop = 14;
// The status box is at least this tall, even when the font's rounded ascent plus descent is
// smaller.
constexpr double kStatusMinHeight = 16;
constexpr double kStatusMarginBottom = 12;
constexpr double kTrackWidth = 240;
constexpr double kTrackHeight = 2;
constexpr double kTrackRadius = 1;
// The version in the corner.
constexpr double kVersionPx = 9;
constexpr double kVersionRight = 16;
constexpr double kVersionBottom = 12;

// Without reduced motion the track starts empty; with it, a fixed fill of 240 × 30 / 100 = 72 px
// is shown.
constexpr double kFirstPercent = 0;
constexpr double kReducedMotionPercent = 30;

void set_colour(cairo_t* cr, const Colour& c) {
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

// One line of text laid out as the page lays it out: its line box ("normal" line height) is the
// primary font's ascent and descent, each rounded to whole pixels, and the glyphs sit on the
// baseline one ascent below the box's top.
struct Text {
  GRef<PangoLayout> layout;
  double width = 0;
  double ascent = 0;
  double height = 0;   // the line box
  double lead_in = 0;  // letter spacing Pango puts before the first glyph
};

Text text(cairo_t* cr, const char* content, double px, PangoWeight weight,
          double letter_spacing_px = 0) {
  // The layout is created on cr, so its metrics follow cr's target.
  Text out{GRef<PangoLayout>::adopt(pango_cairo_create_layout(cr))};
  // Unhinted metrics: the page rounds the font's own ascent and descent, not hinted ones.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(pango_layout_get_context(out.layout.get()), options);
  cairo_font_options_destroy(options);
  // The layout must be told that its context changed, or it keeps metrics computed with the old
  // font options.
  pango_layout_context_changed(out.layout.get());
  PangoFontDescription* font = pango_font_description_from_string(kFontFamily);
  // An absolute size is in device units rather than points, so 13 means 13 px.
  pango_font_description_set_absolute_size(font, px * PANGO_SCALE);
  pango_font_description_set_weight(font, weight);
  pango_layout_set_font_description(out.layout.get(), font);
  PangoFontMetrics* metrics =
      pango_context_get_metrics(pango_layout_get_context(out.layout.get()), font, nullptr);
  // For example, an ascent of 12.4 px and a descent of 3.6 px round to 12 and 4, giving a 16 px
  // line box.
  out.ascent =
      std::round(static_cast<double>(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE);
  out.height =
      out.ascent +
      std::round(static_cast<double>(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE);
  pango_font_metrics_unref(metrics);
  pango_font_description_free(font);
  // The studio line is the only caller here that passes letter spacing.
  if (letter_spacing_px > 0) {
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(static_cast<int>(
                                           std::lround(letter_spacing_px * PANGO_SCALE))));
    pango_layout_set_attributes(out.layout.get(), attributes);
    pango_attr_list_unref(attributes);
    // Half of the spacing, the part that lies before the first glyph; text_at moves left by it so
    // the visible text starts at x.
    out.lead_in = letter_spacing_px / 2;
  }
  pango_layout_set_text(out.layout.get(), content, -1);
  PangoRectangle logical{};
  pango_layout_get_extents(out.layout.get(), nullptr, &logical);
  // The logical width in px, which callers use to centre or right-align the text.
  out.width = static_cast<double>(logical.width) / PANGO_SCALE;
  return out;
}

// Moves to where the layout goes for its line box's top at y (its baseline falls on the page's,
// on a whole pixel as the page snaps it) and its left edge at x.
void text_at(cairo_t* cr, const Text& t, double x, double y) {
  const double baseline =
      static_cast<double>(pango_layout_get_baseline(t.layout.get())) / PANGO_SCALE;
  // The page's baseline is y plus the rounded ascent, snapped to a whole pixel, and subtracting
  // Pango's own baseline makes the two coincide. For example, y = 100.4, ascent 12 and a Pango
  // baseline of 12.3 give a move to 112 − 12.3 = 99.7.
  cairo_move_to(cr, x - t.lead_in, std::round(y + t.ascent) - baseline);
}

void show_text(cairo_t* cr, const Text& t, double x, double y, const Colour& colour) {
  set_colour(cr, colour);
  text_at(cr, t, x, y);
  pango_cairo_show_layout(cr, t.layout.get());
}

void rounded_rectangle(cairo_t* cr, double x, double y, double width, double height,
                       double radius) {
  // Clamps the radius so the arcs fit: the 2 px track with radius 1 becomes a full pill, and a
  // fill only 1 px wide clamps it to 0.5.
  radius = std::min({radius, width / 2, height / 2});
  cairo_new_sub_path(cr);
  // Corners are drawn clockwise from the top right, and cairo joins each arc's end to the next
  // arc's start with a straight edge.
  cairo_arc(cr, x + width - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// One box blur of an alpha mask, along its rows and then its columns.
void box_blur(std::uint8_t* data, int width, int height, int stride, int radius) {
  // One scratch line serves both the rows and the columns, so it is sized for the longer of the
  // two.
  std::vector<std::uint8_t> line(static_cast<std::size_t>(std::max(width, height)));
  // A window of 2 × radius + 1 samples, such as 29 for radius 14; samples outside the line count
  // as zero, so the edges fade.
  const int span = 2 * radius + 1;
  auto pass = [&](int count, int length, auto at) {
    for (int i = 0; i < count; ++i) {
      int sum = 0;
      // Primes the running sum with the window centred on index 0.
      for (int k = -radius; k <= radius; ++k) sum += (k >= 0 && k < length) ? at(i, k) : 0;
      for (int j = 0; j < length; ++j) {
        // Integer division floors: a sum of 2900 over 29 samples gives 100.
        line[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(sum / span);
        // Slides the window one step by dropping the sample that leaves on the left and adding the
        // one that enters on the right.
        const int out = j - radius;
        const int in = j + radius + 1;
        if (out >= 0) sum -= at(i, out);
        if (in < length) sum += at(i, in);
      }
      // Written back only once the whole line is done, because the running sum still reads the
      // original values.
      for (int j = 0; j < length; ++j) at(i, j) = line[static_cast<std::size_t>(j)];
    }
  };
  // Rows first, then columns; each lambda maps (line, position) onto the same buffer through the
  // stride.
  pass(height, width,
       [&](int row, int column) -> std::uint8_t& { return data[row * stride + column]; });
  pass(width, height,
       [&](int column, int row) -> std::uint8_t& { return data[row * stride + column]; });
}

void draw_logo(cairo_t* cr, GdkPixbuf* logo, double x, double y) {
  // Each axis is scaled on its own, so any pixbuf fills a 96 px square.
  const double scale_x = kLogoSize / gdk_pixbuf_get_width(logo);
  const double scale_y = kLogoSize / gdk_pixbuf_get_height(logo);
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, scale_x, scale_y);
  gdk_cairo_set_source_pixbuf(cr, logo, 0, 0);
  // GOOD filtering smooths the scaling of the logo.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

// The logo's drop shadow: its alpha, blurred (three box blurs come close to a Gaussian),
// offset downwards and filled with the shadow colour.
void draw_logo_shadow(cairo_t* cr, GdkPixbuf* logo, double x, double y, const Palette& palette) {
  // For the dark palette, a blur of 28 gives a deviation of 14, a margin of ceil(42) = 42 px and a
  // mask 96 + 84 = 180 px square.
  const double deviation = palette.shadow_blur / 2;
  const int margin = static_cast<int>(std::ceil(3 * deviation));
  const int size = static_cast<int>(kLogoSize) + 2 * margin;
  // An A8 surface keeps only alpha, so painting the logo into it records just its shape.
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, size, size);
  cairo_t* m = cairo_create(mask);
  draw_logo(m, logo, margin, margin);
  cairo_destroy(m);
  // Pending drawing is flushed before the pixels are edited directly, and mark_dirty afterwards
  // tells cairo they changed.
  cairo_surface_flush(mask);
  // For deviation 14: (√785 − 1) / 2 ≈ 13.5, which rounds to 14; the light palette's 11 gives ≈
  // 10.5, which rounds to 11.
  const int radius =
      static_cast<int>(std::lround((std::sqrt(4 * deviation * deviation + 1) - 1) / 2));
  for (int i = 0; i < 3; ++i) {
    box_blur(cairo_image_surface_get_data(mask), size, size, cairo_image_surface_get_stride(mask),
             radius);
  }
  cairo_surface_mark_dirty(mask);
  set_colour(cr, palette.shadow);
  // The mask's origin is moved back by the margin so the shadow lines up with the logo, then down
  // by the offset.
  cairo_mask_surface(cr, mask, x - margin, y - margin + palette.shadow_offset);
  cairo_surface_destroy(mask);
}

}  // namespace

double splash_bar_percent(const SplashLook& look) {
  return look.reduced_motion ? kReducedMotionPercent : kFirstPercent;
}

void paint_splash(cairo_t* cr, int width, int height, const SplashLook& look) {
  const Palette& palette = look.dark ? kDark : kLight;
  cairo_save(cr);
  set_colour(cr, palette.background);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_fill(cr);

  const Text studio =
      text(cr, kStudioText, kStudioPx, PANGO_WEIGHT_MEDIUM, kStudioPx * kStudioSpacingEm);
  const Text product = text(cr, kProductText, kProductPx, PANGO_WEIGHT_BOLD);
  const Text status = text(cr, kFirstStatus, kStatusPx, PANGO_WEIGHT_NORMAL);
  const double product_box = kProductPx * kProductLineHeight;
  // The status box uses the measured line box, or 16 px when that is smaller.
  const double status_box = std::max(kStatusMinHeight, status.height);
  const double column = kLogoSize + kBrandGap + studio.height + kBrandMarginBottom + product_box +
                        kProductPaddingBottom + kStatusMarginTop + status_box +
                        kStatusMarginBottom + kTrackHeight;
  // y starts where the whole column comes out vertically centred, and it is negative when the
  // window is shorter than the column.
  const double middle = width / 2.0;
  double y = (height - column) / 2;

  // Without a logo its space is still skipped, so the texts stay where they would otherwise be.
  if (look.logo != nullptr) {
    const double logo_x = std::round(middle - kLogoSize / 2);
    // The shadow is painted first so the logo covers it.
    draw_logo_shadow(cr, look.logo, logo_x, std::round(y), palette);
    draw_logo(cr, look.logo, logo_x, std::round(y));
  }
  y += kLogoSize + kBrandGap;
  show_text(cr, studio, middle - studio.width / 2, y, palette.studio);
  y += studio.height + kBrandMarginBottom;

  // The product name is filled with a vertical gradient over its box.
  text_at(cr, product, middle - product.width / 2, y + (product_box - product.height) / 2);
  pango_cairo_layout_path(cr, product.layout.get());
  // The gradient spans the box plus its bottom padding, so product_bottom is reached just below
  // the box.
  cairo_pattern_t* gradient =
      cairo_pattern_create_linear(0, y, 0, y + product_box + kProductPaddingBottom);
  cairo_pattern_add_color_stop_rgb(gradient, 0, palette.product_top.red, palette.product_top.green,
                                   palette.product_top.blue);
  cairo_pattern_add_color_stop_rgb(gradient, 1, palette.product_bottom.red,
                                   palette.product_bottom.green, palette.product_bottom.blue);
  cairo_set_source(cr, gradient);
  cairo_fill(cr);
  cairo_pattern_destroy(gradient);
  y += product_box + kProductPaddingBottom + kStatusMarginTop;

  show_text(cr, status, middle - status.width / 2, y, palette.status);  // at the box's top
  y += status_box + kStatusMarginBottom;

  // The track is snapped to whole pixels so its 2 px height is not spread over three pixel rows.
  const double track_x = std::round(middle - kTrackWidth / 2);
  y = std::round(y);
  set_colour(cr, palette.track);
  rounded_rectangle(cr, track_x, y, kTrackWidth, kTrackHeight, kTrackRadius);
  cairo_fill(cr);
  // This is 0 without reduced motion, so only the empty track is drawn, and 72 px with it.
  const double fill = kTrackWidth * splash_bar_percent(look) / 100;
  if (fill > 0) {
    // The gradient spans only the filled length, so kBarEnd always sits at the fill's right edge.
    cairo_pattern_t* bar = cairo_pattern_create_linear(track_x, 0, track_x + fill, 0);
    cairo_pattern_add_color_stop_rgb(bar, 0, kBarStart.red, kBarStart.green, kBarStart.blue);
    cairo_pattern_add_color_stop_rgb(bar, 1, kBarEnd.red, kBarEnd.green, kBarEnd.blue);
    cairo_set_source(cr, bar);
    rounded_rectangle(cr, track_x, y, fill, kTrackHeight, kTrackRadius);
    cairo_fill(cr);
    cairo_pattern_destroy(bar);
  }

  const std::string version_text = "v" + look.version;
  const Text version = text(cr, version_text.c_str(), kVersionPx, PANGO_WEIGHT_NORMAL);
  // Right-aligned by subtracting the measured width, with its line box's top placed one box height
  // above the bottom margin.
  show_text(cr, version, width - kVersionRight - version.width,
            height - kVersionBottom - version.height, palette.version);
  // Pairs with the save at the start, undoing the source and path changes for the caller.
  cairo_restore(cr);
}

}  // namespace korvel::shell
