// Renders the program's windows with Cairo and Pango into PNG files in the
// test's working folder (the build folder of these tests), for a human to
// look at, and compares each, at half size, with a reference render in
// tests/toolkit/reference_renders/. The tolerance (0.1 % of the pixels off
// by more than 48 in a channel) absorbs only anti-aliasing: renders on
// this machine match exactly, while a page that loses one text already
// differs in 0.3 % to 2 %. After an intended change of the look,
// scripts/update_reference_renders.sh writes new references (look at them
// before committing).
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "sys/resources.h"
#include "sys/text.h"
#include "toolkit/core/progress.h"
#include "toolkit/core/rich_edit.h"
#include "toolkit/headless/cairo_image_decoder.h"
#include "toolkit/headless/headless_host.h"
#include "toolkit/headless/pango_text_measurer.h"
#include "toolkit/headless/png_export.h"
#include "toolkit/headless/stderr_error_reporter.h"
#include "toolkit_test_support.h"

namespace tktest {
namespace {

class PlainWindow : public tk::Window {
 public:
  PlainWindow(const wchar_t* file) : file_(file) {}
  std::wstring WindowClassName() const override { return L"render"; }
  std::wstring SkinFolder() const override { return L"tazel"; }
  std::wstring SkinFile() const override { return file_; }

 private:
  std::wstring file_;
};

// The pixel at (x, y) of a PNG file, as 0xAARRGGBB (premultiplied).
std::uint32_t PixelAt(const std::string& png, int x, int y) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  std::uint32_t value = 0;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    value = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
  }
  cairo_surface_destroy(s);
  return value;
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

Surface LoadPng(const std::string& path) {
  Surface s(cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy);
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) s.reset();
  return s;
}

// The PNG file at half its size (each pixel the mean of four), ARGB.
Surface HalfSize(const std::string& path) {
  Surface full = LoadPng(path);
  if (!full) return Surface(nullptr, cairo_surface_destroy);
  int w = cairo_image_surface_get_width(full.get()) / 2;
  int h = cairo_image_surface_get_height(full.get()) / 2;
  Surface half(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy);
  cairo_t* cr = cairo_create(half.get());
  cairo_scale(cr, 0.5, 0.5);
  cairo_set_source_surface(cr, full.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(half.get());
  return half;
}

// Share of pixels of two images that differ by more than `tolerance` in
// some channel; 1 when the sizes differ or either is missing.
double DifferingShare(cairo_surface_t* a, cairo_surface_t* b, int tolerance) {
  if (!a || !b) return 1.0;
  int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
  if (w == 0 || h == 0 || w != cairo_image_surface_get_width(b) ||
      h != cairo_image_surface_get_height(b)) {
    return 1.0;
  }
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  long differing = 0;
  for (int y = 0; y < h; ++y) {
    const unsigned char* ra = cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a);
    const unsigned char* rb = cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b);
    for (int x = 0; x < w * 4; x += 4) {
      for (int c = 0; c < 4; ++c) {
        if (std::abs(ra[x + c] - rb[x + c]) > tolerance) {
          ++differing;
          break;
        }
      }
    }
  }
  return static_cast<double>(differing) / (static_cast<double>(w) * h);
}

// Compares the render `file` with its reference; with
// INSTALLER_UPDATE_RENDERS=1 writes the reference instead.
void ExpectLikeReference(const std::string& file) {
  const char* source = std::getenv("INSTALLER_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "INSTALLER_SOURCE_DIR is not set (run through ctest)";
  const std::string reference = std::string(source) + "/tests/toolkit/reference_renders/" + file;
  Surface half = HalfSize(file);
  ASSERT_TRUE(half) << file;
  const char* update = std::getenv("INSTALLER_UPDATE_RENDERS");
  if (update && std::string(update) == "1") {
    ASSERT_EQ(cairo_surface_write_to_png(half.get(), reference.c_str()), CAIRO_STATUS_SUCCESS)
        << reference;
    return;
  }
  Surface expected = LoadPng(reference);
  ASSERT_TRUE(expected) << "no reference render " << reference
                        << " (scripts/update_reference_renders.sh writes it)";
  double share = DifferingShare(half.get(), expected.get(), 48);
  EXPECT_LE(share, 0.001) << file << " differs from " << reference << " in " << share * 100
                          << "% of its pixels; if the change is intended, run "
                             "scripts/update_reference_renders.sh and look at the new references";
}

TEST(RenderComparison, ToleranceAbsorbsOnlySmallDifferences) {
  // Two 20x20 images; the second differs in n pixels by 100 in red.
  auto make = [](int changed) {
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20), cairo_surface_destroy);
    unsigned char* data = cairo_image_surface_get_data(s.get());
    for (int i = 0; i < 400; ++i) {
      unsigned char* p = data + (i / 20) * cairo_image_surface_get_stride(s.get()) + (i % 20) * 4;
      p[0] = 10; p[1] = 20; p[2] = static_cast<unsigned char>(i < changed ? 130 : 30); p[3] = 255;
    }
    cairo_surface_mark_dirty(s.get());
    return s;
  };
  Surface base = make(0);
  EXPECT_EQ(DifferingShare(base.get(), make(0).get(), 48), 0.0);
  EXPECT_DOUBLE_EQ(DifferingShare(base.get(), make(2).get(), 48), 2.0 / 400);
  EXPECT_DOUBLE_EQ(DifferingShare(base.get(), make(400).get(), 48), 1.0);
  EXPECT_EQ(DifferingShare(base.get(), make(400).get(), 100), 0.0);
  Surface other(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 10), cairo_surface_destroy);
  EXPECT_EQ(DifferingShare(base.get(), other.get(), 48), 1.0);
  EXPECT_EQ(DifferingShare(base.get(), nullptr, 48), 1.0);
}

class HeadlessRender : public ::testing::Test {
 protected:
  void SetUp() override {
    tk::ToolkitServices services;
    services.hosts = &hosts;
    services.measurer = &measurer;
    services.decoder = &decoder;
    services.errors = &errors;
    toolkit = std::make_unique<tk::Toolkit>(services);
    std::string_view zip = LoadProgramResource(ProgramResource::kSkinPackage);
    if (!zip.empty()) {
      ASSERT_TRUE(toolkit->OpenPackageFromMemory(zip.data(), zip.size(), ""));
    } else if (!ResourcesFolder().empty()) {
      toolkit->SetFileSource(std::make_unique<FolderSkinSource>(ResourcesFolder()));
    } else {
      GTEST_SKIP() << "no skin available";
    }
    ASSERT_TRUE(toolkit->Startup(L"", L"themes\\default", L"lang\\zh_CN"));
  }
  void TearDown() override {
    for (tk::Window* w : windows) w->OnCloseRequest();
    loop.AdvanceBy(1000);
  }
  tk::Window* Open(const wchar_t* file) {
    auto* w = new PlainWindow(file);
    EXPECT_TRUE(w->Create(*toolkit, nullptr, {}));
    windows.push_back(w);
    return w;
  }

  tk::HeadlessLoop loop;
  tk::HeadlessHostFactory hosts{loop};
  tk::PangoTextMeasurer measurer;
  tk::CairoImageDecoder decoder;
  tk::StderrErrorReporter errors;
  std::unique_ptr<tk::Toolkit> toolkit;
  std::vector<tk::Window*> windows;
};

// The progress page's line under the percentage while the package
// downloads, as the program writes it.
void ShowDownloadLine(tk::Window* w) {
  tk::Control* line = w->FindControl(L"progress_detail");
  ASSERT_NE(line, nullptr);
  // 正在下载 35.2 MB / 108 MB · 1.2 MB/s · 剩余约 1 分钟
  line->SetText(L"\x6B63\x5728\x4E0B\x8F7D 35.2 MB / 108 MB \xB7 1.2 MB/s \xB7 "
                L"\x5269\x4F59\x7EA6 1 \x5206\x949F");
  line->SetVisible(true);
}

TEST_F(HeadlessRender, InstallerPagesAndPopup) {
  tk::Window* w = Open(L"controls.xml");
  w->FindControl(L"setup_name_pg1")->SetText(L"Tazel");
  w->FindControl(L"setup_name_pg4")->SetText(L"Tazel");
  w->FindControl(L"savepath")->SetText(L"/home/user/.local/share/TazelTool/");
  std::string licence(LoadProgramResource(ProgramResource::kLicenseText));
  if (licence.empty()) {
    for (int i = 0; i < 80; ++i) licence += "\xE7\xAC\xAC " + std::to_string(i) + " licence line\n";
  }
  w->FindControl(L"edt_shouquan")->SetText(Utf8ToWide(licence));
  static_cast<tk::Progress*>(w->FindControl(L"progress"))->SetValue(37);
  ShowDownloadLine(w);

  tk::Control* tab = w->FindControl(L"maintab");
  for (int page = 0; page < 5; ++page) {
    for (int i = 0; i < 5; ++i) tab->ChildAt(i)->SetVisible(i == page);
    if (page == 0) w->OnMouseMove({300, 320});  // the install button hot
    const std::string file = "installer_page" + std::to_string(page + 1) + ".png";
    ASSERT_TRUE(tk::RenderWindowToPng(*w, file));
    // Inside the root everything is opaque; the shadow corner is not.
    EXPECT_EQ(PixelAt(file, 300, 410) >> 24, 0xFFu) << file;
    EXPECT_LT(PixelAt(file, 0, 0) >> 24, 0xFFu) << file;
    ExpectLikeReference(file);
  }
  // Page 4's licence box has a scroll bar over its right edge.
  auto* edit = static_cast<tk::RichEdit*>(w->FindControl(L"edt_shouquan"));
  EXPECT_TRUE(edit->VerticalScrollBar()->IsNeeded());

  tk::Window* popup = Open(L"popwnd.xml");
  popup->FindControl(L"title")->SetText(L"\x60A8\x786E\x5B9A\x8981\x9000\x51FA\x5B89\x88C5\x5417\xFF1F");
  ASSERT_TRUE(tk::RenderWindowToPng(*popup, "popup.png"));
  EXPECT_EQ(PixelAt("popup.png", 30, 190), 0xFFFFFFFFu) << "white popup body";
  ExpectLikeReference("popup.png");
}

// The pages that tell the user what is happening when things go wrong,
// written for a look (into the test's folder, not compared with a
// reference): the download line of a stalled transfer, the disk-full page
// with its way back, the custom page's warning of too little room.
TEST_F(HeadlessRender, StallDiskFullAndRoomWarning) {
  tk::Window* w = Open(L"controls.xml");
  tk::Control* tab = w->FindControl(L"maintab");
  auto show = [tab](int page) {
    for (int i = 0; i < 5; ++i) tab->ChildAt(i)->SetVisible(i == page);
  };
  static_cast<tk::Progress*>(w->FindControl(L"progress"))->SetValue(24.9);
  w->FindControl(L"progress_msg")->SetText(L"\x6B63\x5728\x5B89\x88C5\xFF0C\x8BF7\x4E0D\x8981\x5173\x95ED\xFF1A" L"25%");
  tk::Control* line = w->FindControl(L"progress_detail");
  // 连接中断，正在重试… 575 KB / 1.1 MB
  line->SetText(L"\x8FDE\x63A5\x4E2D\x65AD\xFF0C\x6B63\x5728\x91CD\x8BD5\x2026 575 KB / 1.1 MB");
  line->SetVisible(true);
  show(2);
  ASSERT_TRUE(tk::RenderWindowToPng(*w, "retry_line.png"));

  // 磁盘空间不足：需要 3.0 MB，可用 0.8 MB, with 重试, 关闭 and 更改安装位置.
  line->SetVisible(false);
  w->FindControl(L"progress_msg")->SetText(
      L"\x78C1\x76D8\x7A7A\x95F4\x4E0D\x8DB3\xFF1A\x9700\x8981 3.0 MB\xFF0C\x53EF\x7528 0.8 MB");
  w->FindControl(L"fail_buttons")->SetVisible(true);
  w->FindControl(L"btn_change")->SetVisible(true);
  ASSERT_TRUE(tk::RenderWindowToPng(*w, "disk_full.png"));
  const tk::Rect retry = w->FindControl(L"btn_retry")->GetPos();
  const tk::Rect change = w->FindControl(L"btn_change")->GetPos();
  const tk::Rect close = w->FindControl(L"btn_close")->GetPos();
  EXPECT_LT(retry.right, close.left);
  EXPECT_GT(change.top, close.bottom) << "below the buttons, which keep their places";
  EXPECT_GT(change.right - change.left, 40);
  EXPECT_LE(change.bottom, w->Root()->GetPos().bottom) << "inside the window";

  // 此处空间不足：需要 3.0 MB，可用 0.8 MB。请选择其他文件夹。
  w->FindControl(L"savepath")->SetText(L"/media/stick/TazelTool/");
  w->FindControl(L"savepath_msg")->SetText(
      L"\x6B64\x5904\x7A7A\x95F4\x4E0D\x8DB3\xFF1A\x9700\x8981 3.0 MB\xFF0C\x53EF\x7528 0.8 MB"
      L"\x3002\x8BF7\x9009\x62E9\x5176\x4ED6\x6587\x4EF6\x5939\x3002");
  show(1);
  ASSERT_TRUE(tk::RenderWindowToPng(*w, "room_warning.png"));
}

// A nine-slice image stretched at a fractional scale must not show its
// slice edges: along a row of the control above its text no pixel may be
// brighter than both its neighbours (the light line a seam leaves).
void ExpectNoSeams(const std::string& png, const tk::Rect& control, double scale) {
  const int y = static_cast<int>((control.top + 7) * scale);
  const int from = static_cast<int>(std::ceil(control.left * scale)) + 2;
  const int to = static_cast<int>(control.right * scale) - 3;
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << png;
  const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  auto red = [&](int x) {
    return static_cast<int>((reinterpret_cast<const std::uint32_t*>(row)[x] >> 16) & 0xFF);
  };
  for (int x = from + 1; x < to; ++x) {
    const int here = red(x);
    EXPECT_FALSE(here > red(x - 1) + 12 && here > red(x + 1) + 12)
        << png << ": a seam at x=" << x << " (red " << red(x - 1) << " " << here << " "
        << red(x + 1) << ")";
  }
  cairo_surface_destroy(s);
}

// Every page at 100, 150 and 200 %: the image grows with the scale, the
// layout stays the same in layout pixels, so a control's pixels move to
// its layout rectangle times the scale; the 2x artwork is picked from 150 %.
TEST_F(HeadlessRender, PagesAtEveryScale) {
  tk::Window* w = Open(L"controls.xml");
  w->FindControl(L"setup_name_pg1")->SetText(L"Tazel");
  static_cast<tk::Progress*>(w->FindControl(L"progress"))->SetValue(37);
  ShowDownloadLine(w);
  tk::Control* tab = w->FindControl(L"maintab");
  struct Scale {
    double factor;
    const char* name;
  };
  for (const Scale& scale : {Scale{1.0, "100"}, Scale{1.5, "150"}, Scale{2.0, "200"}}) {
    SCOPED_TRACE(scale.name);
    for (int page = 0; page < 5; ++page) {
      for (int i = 0; i < 5; ++i) tab->ChildAt(i)->SetVisible(i == page);
      const std::string file =
          "installer_page" + std::to_string(page + 1) + "_" + scale.name + ".png";
      ASSERT_TRUE(tk::RenderWindowToPng(*w, file, scale.factor));
      cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
      EXPECT_EQ(cairo_image_surface_get_width(s), std::lround(628 * scale.factor));
      EXPECT_EQ(cairo_image_surface_get_height(s), std::lround(428 * scale.factor));
      cairo_surface_destroy(s);
      if (page == 1) ExpectNoSeams(file, w->FindControl(L"btn_selpath")->GetPos(), scale.factor);
    }
    // The welcome page's install button: its blue sits at the layout
    // rectangle times the scale, and white just outside it.
    for (int i = 0; i < 5; ++i) tab->ChildAt(i)->SetVisible(i == 0);
    const std::string file = std::string("installer_welcome_") + scale.name + ".png";
    ASSERT_TRUE(tk::RenderWindowToPng(*w, file, scale.factor));
    tk::Control* install = nullptr;
    for (tk::Control* c : w->TabStops())
      if (c->Name() == L"installPage") install = c;
    ASSERT_NE(install, nullptr);
    const tk::Rect r = install->GetPos();
    EXPECT_EQ(r, tk::RectFromXYWH(204, 297, 219, 64)) << "the layout does not scale";
    auto at = [&](double x, double y) {
      return PixelAt(file, static_cast<int>(x * scale.factor), static_cast<int>(y * scale.factor));
    };
    auto blue = [](std::uint32_t p) { return (p & 0xFF) > 200 && ((p >> 16) & 0xFF) < 150; };
    EXPECT_TRUE(blue(at(r.left + 30, r.top + 28))) << std::hex << at(r.left + 30, r.top + 28);
    EXPECT_TRUE(blue(at(r.right - 30, r.top + 28)));
    EXPECT_EQ(at(r.left - 10, r.top + 28), 0xFFFFFFFFu);
  }
}

}  // namespace
}  // namespace tktest
