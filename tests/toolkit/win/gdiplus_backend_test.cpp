// The GDI+ side of the Win32 backend without a display: fonts that fall
// back to an installed face, PNG decoding to premultiplied pixels, and the
// painter's output on a premultiplied surface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "toolkit/core/draw_ops.h"
#include "toolkit/win/font_cache.h"
#include "toolkit/win/gdiplus_image_decoder.h"
#include "toolkit/win/gdiplus_painter.h"
#include "toolkit/win/gdiplus_session.h"
#include "toolkit/win/gdiplus_text_measurer.h"
#include "toolkit/win/win_platform.h"

namespace {

using tk::Rect;

struct Pixel {
  int a, r, g, b;
};

class GdiplusBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<tk::win::GdiplusSession>();
    ASSERT_TRUE(session->ok());
    fonts = std::make_unique<tk::win::FontCache>();
  }
  void TearDown() override {
    surface.reset();
    fonts.reset();
    session.reset();
  }
  // The bytes of a file of the default skin in the source tree (empty when
  // it cannot be read).
  static std::string SkinFile(const std::string& relative) {
    const char* source = std::getenv("INSTALLER_SOURCE_DIR");
    std::ifstream file(std::string(source ? source : "") + "/resources/themes/default/" + relative,
                       std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }
  // A transparent premultiplied surface to paint on.
  Gdiplus::Bitmap& Surface(int w, int h) {
    surface = std::make_unique<Gdiplus::Bitmap>(w, h, PixelFormat32bppPARGB);
    Gdiplus::Graphics g(surface.get());
    g.Clear(Gdiplus::Color(0, 0, 0, 0));
    return *surface;
  }
  // The stored (premultiplied) value of one pixel.
  Pixel At(int x, int y) {
    Gdiplus::BitmapData data{};
    Gdiplus::Rect r(x, y, 1, 1);
    surface->LockBits(&r, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data);
    const std::uint32_t v = *static_cast<std::uint32_t*>(data.Scan0);
    surface->UnlockBits(&data);
    return {int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
  }
  // Paints `image`'s `source` into a new surface as a nine-slice image
  // with `corner` widths, `dest` in layout pixels at `scale`.
  void PaintNineSlice(std::shared_ptr<const tk::DecodedImage> image, const Rect& source,
                      int w, int h, const Rect& corner, double scale = 1.0) {
    Gdiplus::Bitmap& target = Surface(static_cast<int>(std::lround(w * scale)),
                                      static_cast<int>(std::lround(h * scale)));
    tk::win::GdiplusPainter painter(target, *fonts, scale);
    tk::ImageOp op;
    op.image = std::move(image);
    op.source = source;
    op.dest = {0, 0, w, h};
    op.corner = corner;
    painter.DrawImage(op);
  }
  int OpaquePixelsIn(const Rect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += At(x, y).a > 0;
    return n;
  }
  std::unique_ptr<tk::win::GdiplusSession> session;
  std::unique_ptr<tk::win::FontCache> fonts;
  std::unique_ptr<Gdiplus::Bitmap> surface;
};

TEST_F(GdiplusBackend, EveryFaceGivesAFontThatMeasuresChineseText) {
  // Faces the skin names; under Wine several of them do not exist and must
  // fall back to an installed face rather than give no text at all.
  const std::wstring faces[] = {tk::win::SystemFontFace(), L"新宋体", L"Tahoma", L"arial",
                                L"No Such Face 12345"};
  tk::win::GdiplusTextMeasurer measurer(*fonts);
  for (const std::wstring& face : faces) {
    SCOPED_TRACE(std::string(face.begin(), face.end()));
    EXPECT_FALSE(fonts->ResolvedFace(face).empty());
    for (bool bold : {false, true}) {
      tk::FontSpec spec{face, 14, bold};
      ASSERT_NE(fonts->Get(spec), nullptr);
      tk::Size one = measurer.MeasureLine(L"立", spec);
      tk::Size four = measurer.MeasureLine(L"立即安装", spec);
      EXPECT_GT(one.width, 0);
      EXPECT_GE(one.height, 14);
      EXPECT_NEAR(four.width, 4 * one.width, 4) << "a line is as wide as its characters";
      EXPECT_EQ(measurer.MeasureLine(L"", spec).width, 0);
    }
  }
}

TEST_F(GdiplusBackend, DecodesSkinPngToPremultipliedPixels) {
  if (!std::getenv("INSTALLER_SOURCE_DIR")) GTEST_SKIP() << "INSTALLER_SOURCE_DIR is not set";
  const std::string png = SkinFile("public/bk/bk_shadow.png");
  ASSERT_FALSE(png.empty());
  // Width and height are big-endian at offsets 16 and 20 of the header.
  auto be32 = [&](size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  tk::win::GdiplusImageDecoder decoder;
  auto image = decoder.Decode(png);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, be32(16));
  EXPECT_EQ(image->height, be32(20));
  ASSERT_EQ(image->pixels.size(), size_t(image->width) * image->height);
  int translucent = 0;
  for (std::uint32_t p : image->pixels) {
    const unsigned a = p >> 24;
    translucent += a > 0 && a < 255;
    ASSERT_LE((p >> 16) & 0xFF, a);
    ASSERT_LE((p >> 8) & 0xFF, a);
    ASSERT_LE(p & 0xFF, a);
  }
  EXPECT_GT(translucent, 0) << "the shadow image is partly transparent";

  EXPECT_EQ(decoder.Decode("not an image"), nullptr);
  EXPECT_EQ(decoder.Decode(""), nullptr);
}

TEST_F(GdiplusBackend, FillsClipsAndLayersKeepPremultipliedAlpha) {
  Gdiplus::Bitmap& target = Surface(40, 40);
  {
    tk::win::GdiplusPainter painter(target, *fonts);
    painter.FillRect({{0, 0, 10, 10}, 0x80FF0000});
    painter.PushClip({{20, 0, 30, 10}, {}});
    painter.FillRect({{10, 0, 40, 10}, 0xFF00FF00});
    painter.PopClip();
    painter.PushLayer({128});
    painter.FillRect({{0, 20, 10, 30}, 0xFF0000FF});
    painter.PopLayer();
    painter.FillRoundRect({{20, 20, 40, 40}, {10, 10}, 0xFFFFFFFF});
    painter.DrawBorder({{0, 30, 10, 40}, {1, 1, 1, 1}, {}, 0xFF000000});
  }
  struct Case {
    int x, y;
    Pixel want;
  } cases[] = {
      {5, 5, {128, 128, 0, 0}},    // half-transparent red, premultiplied
      {15, 5, {0, 0, 0, 0}},       // outside the clip
      {25, 5, {255, 0, 255, 0}},   // inside the clip
      {35, 5, {0, 0, 0, 0}},       // clip popped before, but this fill was clipped
      {5, 25, {128, 0, 0, 128}},   // opaque blue in a half-transparent layer
      {30, 30, {255, 255, 255, 255}},
      {20, 20, {0, 0, 0, 0}},      // the rounded corner is cut
      {0, 35, {255, 0, 0, 0}},     // border
      {5, 35, {0, 0, 0, 0}},       // inside the border
  };
  for (const Case& c : cases) {
    Pixel p = At(c.x, c.y);
    SCOPED_TRACE(testing::Message() << "pixel " << c.x << "," << c.y);
    EXPECT_NEAR(p.a, c.want.a, 2);
    EXPECT_NEAR(p.r, c.want.r, 2);
    EXPECT_NEAR(p.g, c.want.g, 2);
    EXPECT_NEAR(p.b, c.want.b, 2);
  }
}

TEST_F(GdiplusBackend, NineSliceKeepsCornersAndFadeScalesAlpha) {
  // 3x3 image: red corners, green edges, blue centre, all opaque.
  auto image = std::make_shared<tk::DecodedImage>();
  image->width = image->height = 3;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      const int edges = (x != 1) + (y != 1);
      image->pixels.push_back(edges == 2 ? 0xFFFF0000u : edges == 1 ? 0xFF00FF00u : 0xFF0000FFu);
    }
  Gdiplus::Bitmap& target = Surface(40, 20);
  {
    tk::win::GdiplusPainter painter(target, *fonts);
    tk::ImageOp op;
    op.image = image;
    op.source = {0, 0, 3, 3};
    op.dest = {0, 0, 20, 20};
    op.corner = {1, 1, 1, 1};
    painter.DrawImage(op);
    op.dest = {20, 0, 40, 20};
    op.alpha = 64;
    painter.DrawImage(op);
  }
  int holes = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) holes += At(x, y).a != 255;
  EXPECT_EQ(holes, 0) << "the slices must meet without gaps";
  EXPECT_EQ(At(0, 0).r, 255);
  EXPECT_EQ(At(19, 19).r, 255);
  EXPECT_EQ(At(10, 0).g, 255) << "top edge stretched";
  EXPECT_EQ(At(10, 10).b, 255) << "centre stretched";
  EXPECT_NEAR(At(30, 10).a, 64, 2) << "fade";
  EXPECT_NEAR(At(30, 10).b, 64, 2);
}

// A button's image: one state of several stacked in the file, its width
// squeezed and its height kept, as the skin's buttons are drawn. Every
// pixel of the button must be opaque: a row or column left half-covered
// where two slices meet shows as a light seam.
TEST_F(GdiplusBackend, NineSliceOfOneStateLeavesNoSeams) {
  auto image = std::make_shared<tk::DecodedImage>();
  image->width = 20;
  image->height = 24;  // two states of 20x12, the second one red
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 20; ++x) image->pixels.push_back(y < 12 ? 0xFF2060F0u : 0xFFFF0000u);
  struct Case {
    int w, h;
    double scale;
  } cases[] = {{18, 12, 1.0}, {26, 12, 1.0}, {18, 17, 1.0}, {20, 10, 1.0}, {20, 11, 1.0},
               {18, 12, 1.5}, {26, 17, 1.5}, {20, 10, 1.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.scale);
    const int dw = static_cast<int>(std::lround(c.w * c.scale));
    const int dh = static_cast<int>(std::lround(c.h * c.scale));
    PaintNineSlice(image, {0, 0, 20, 12}, c.w, c.h, {5, 5, 5, 5}, c.scale);
    int seams = 0;
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x) {
        const Pixel p = At(x, y);
        const bool bad = p.a != 255 || p.r > 0x30 || p.b < 0xE0;
        if (bad && seams < 12)
          ADD_FAILURE() << "at " << x << "," << y << ": a" << int(p.a) << " r" << int(p.r) << " b" << int(p.b);
        seams += bad;
      }
    EXPECT_EQ(seams, 0);
  }
}

// The skin's blue button squeezed from 38 to 34 pixels high, as the
// failure page draws it: down its middle column every pixel is opaque and
// the colour changes smoothly, no row lighter than both its neighbours.
TEST_F(GdiplusBackend, SkinButtonSqueezedShowsNoSeam) {
  if (!std::getenv("INSTALLER_SOURCE_DIR")) GTEST_SKIP() << "INSTALLER_SOURCE_DIR is not set";
  tk::win::GdiplusImageDecoder decoder;
  auto image = decoder.Decode(SkinFile("tazel/bt3.png"));
  ASSERT_NE(image, nullptr);
  PaintNineSlice(image, {0, 0, 94, 38}, 94, 34, {5, 5, 5, 5});
  for (int y = 3; y < 31; ++y) {
    EXPECT_EQ(At(47, y).a, 255) << "a hole at y=" << y;
    const int up = At(47, y - 1).r, here = At(47, y).r, down = At(47, y + 1).r;
    EXPECT_FALSE(here > up + 12 && here > down + 12)
        << "a light row at y=" << y << " (red " << up << " " << here << " " << down << ")";
  }
}

TEST_F(GdiplusBackend, TextLinesAreDrawnInsideTheirBox) {
  Gdiplus::Bitmap& target = Surface(120, 40);
  tk::TextOp op;
  op.text = L"立即安装";
  op.font = {tk::win::SystemFontFace(), 16};
  op.color = 0xFF000000;
  op.rect = {0, 0, 60, 40};
  op.lineHeight = 20;
  // The second line lies outside the box and must be clipped away.
  op.lines = {{L"立即安装", {2, 2}, 64}, {L"立即安装", {70, 20}, 64}};
  {
    tk::win::GdiplusPainter painter(target, *fonts);
    painter.DrawText(op);
  }
  EXPECT_GT(OpaquePixelsIn({0, 0, 60, 22}), 20) << "no glyphs drawn";
  EXPECT_EQ(OpaquePixelsIn({60, 0, 120, 40}), 0) << "text escaped its box";
}

}  // namespace
