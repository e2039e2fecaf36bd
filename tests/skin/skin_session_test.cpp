// The program's skin session on the skin package the build carries: the
// profile's skin folder loads, and a layout that cannot be loaded comes
// back as a reason instead of the platform's error box.
#include "skin/skin_session.h"

#include <gtest/gtest.h>

#include "product/profile.h"
#include "toolkit_test_support.h"

namespace {

// The platform's services with recording fakes: its error reporter is the
// one that would show a box.
class FakePlatform : public tk::Platform {
 public:
  bool Initialize() override { return true; }
  tk::ToolkitServices Services() override {
    tk::ToolkitServices services;
    services.hosts = &hosts;
    services.measurer = &measurer;
    services.decoder = &decoder;
    services.errors = &errors;
    return services;
  }
  std::unique_ptr<tk::MessageLoop> CreateUiLoop() override { return nullptr; }
  std::optional<std::wstring> PickFolder(tk::Window*, const std::wstring&) override { return {}; }
  void Shutdown() override {}

  tktest::FakeMeasurer measurer;
  tktest::PngSizeDecoder decoder;
  tktest::RecordingErrors errors;
  tktest::ManualLoop loop;
  tktest::RecordingHostFactory hosts{loop};
};

TEST(SkinSessionTest, TheProfilesFolderLoadsAndAFailureIsAReasonNotABox) {
  FakePlatform platform;
  SkinSession session(platform);
  session.Start();
  const struct {
    const wchar_t* folder;
    const wchar_t* file;
    bool loads;
  } cases[] = {
      {kSkinFolder, L"controls.xml", true},
      {kSkinFolder, L"popwnd.xml", true},
      {L"no_such_skin", L"controls.xml", false},
      {kSkinFolder, L"missing.xml", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.folder << "/" << c.file);
    auto* window = new tktest::TestWindow(c.folder, c.file);
    const bool created = window->Create(session.toolkit(), nullptr, {});
    EXPECT_EQ(created, c.loads);
    if (created) {
      EXPECT_TRUE(session.LoadFailure().empty());
      window->Close();
      platform.loop.AdvanceBy(1000);  // the fade, then the close message
    } else {
      delete window;
      EXPECT_NE(session.LoadFailure().find(c.folder), std::wstring::npos);
      EXPECT_NE(session.LoadFailure().find(c.file), std::wstring::npos);
    }
    EXPECT_TRUE(platform.errors.reports.empty());
  }
  session.Stop();
}

}  // namespace
