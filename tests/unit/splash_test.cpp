// The window's own start-up splash, painted offscreen.

#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "shell/window/splash_paint.hpp"

namespace korvel::shell {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kMiddle = kWidth / 2;

struct Pixel {
  int red, green, blue;
  bool operator==(const Pixel&) const = default;
};

class Painted {
 public:
  explicit Painted(const SplashLook& look)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight)) {
    cairo_t* cr = cairo_create(surface_);
    paint_splash(cr, kWidth, kHeight, look);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
  }
  ~Painted() { cairo_surface_destroy(surface_); }
  Painted(const Painted&) = delete;
  Painted& operator=(const Painted&) = delete;

  Pixel at(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const auto word = *reinterpret_cast<const std::uint32_t*>(
        data + y * cairo_image_surface_get_stride(surface_) + x * 4);
    return {static_cast<int>((word >> 16) & 0xff), static_cast<int>((word >> 8) & 0xff),
            static_cast<int>(word & 0xff)};
  }

  // The first row from the bottom, above the version corner, where column x is not plain
  // background.
  std::optional<int> lowest_mark(int x, const Pixel& background) const {
    for (int y = kHeight - 40; y > 0; --y) {
      if (!(at(x, y) == background)) return y;
    }
    return std::nullopt;
  }

  bool marked_in(int left, int top, int right, int bottom, const Pixel& background) const {
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        if (!(at(x, y) == background)) return true;
      }
    }
    return false;
  }

 private:
  cairo_surface_t* surface_;
};

// A plain red square in place of the brand logo.
GdkPixbuf* red_logo() {
  GdkPixbuf* logo = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 192, 192);
  gdk_pixbuf_fill(logo, 0xff0000ff);
  return logo;
}

TEST(Splash, PaintsThePageSplashInEitherTheme) {
  GdkPixbuf* logo = red_logo();
  struct Case {
    bool dark;
    Pixel background;
  };
  for (const Case& c : {Case{true, {0x16, 0x18, 0x1c}}, Case{false, {0xf5, 0xf6, 0xf8}}}) {
    SCOPED_TRACE(c.dark ? "dark" : "light");
    SplashLook look{c.dark, false, "1.1.6", logo};
    const Painted painted(look);
    EXPECT_EQ(painted.at(0, 0), c.background);
    EXPECT_EQ(painted.at(kWidth - 1, 0), c.background);

    // The track is the lowest thing in the column; right of the product name only it is there.
    const auto track = painted.lowest_mark(kMiddle + 110, c.background);
    ASSERT_TRUE(track.has_value());
    EXPECT_GT(*track, kHeight / 2);
    // The bar starts empty, as the page's does: no blue on the track.
    const Pixel start = painted.at(kMiddle - 115, *track);
    EXPECT_LT(start.blue - start.red, 40);
    EXPECT_EQ(painted.at(kMiddle + 125, *track), c.background);  // past the track's end

    // The logo sits above the middle.
    bool red_found = false;
    for (int y = 0; y < kHeight / 2 && !red_found; ++y) {
      red_found = painted.at(kMiddle, y) == Pixel{255, 0, 0};
    }
    EXPECT_TRUE(red_found);
    // The version in the bottom right corner.
    EXPECT_TRUE(
        painted.marked_in(kWidth - 70, kHeight - 30, kWidth - 16, kHeight - 12, c.background));
  }
  g_object_unref(logo);
}

TEST(Splash, ReducedMotionShowsTheStillBarAndTheShadowIsSoft) {
  GdkPixbuf* logo = red_logo();
  const Pixel light{0xf5, 0xf6, 0xf8};
  const Painted painted(SplashLook{false, true, "1.1.6", logo});
  const auto track = painted.lowest_mark(kMiddle + 110, light);
  ASSERT_TRUE(track.has_value());
  const Pixel filled = painted.at(kMiddle - 110, *track);  // within 30 % of the track
  EXPECT_GT(filled.blue - filled.red, 60);
  const Pixel beyond = painted.at(kMiddle - 30, *track);  // past 30 %
  EXPECT_LT(beyond.blue - beyond.red, 40);

  // Just below the logo its shadow darkens the background, softly; far to its side nothing.
  int logo_bottom = 0;
  for (int y = 0; y < kHeight / 2; ++y) {
    if (painted.at(kMiddle, y) == Pixel{255, 0, 0}) logo_bottom = y;
  }
  ASSERT_GT(logo_bottom, 0);
  const Pixel below = painted.at(kMiddle, logo_bottom + 6);
  EXPECT_LT(below.red, light.red);
  EXPECT_GT(below.red, 150);
  EXPECT_EQ(painted.at(kMiddle - 150, logo_bottom - 48), light);
  g_object_unref(logo);
}

}  // namespace
}  // namespace korvel::shell
