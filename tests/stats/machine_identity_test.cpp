#include "stats/machine_identity.h"

#include <gtest/gtest.h>

#include <regex>

#include "product/profile.h"
#include "sys/registry.h"
#include "sys/text.h"
#include "tests/test_environment.h"

namespace {

TEST(InstallerNameToken, SourceTagsOfFileNames) {
  struct Case {
    std::wstring name;
    std::string pos;
    std::string bdvid;
  };
  const Case cases[] = {
      {L"tazel.exe", "empty", "empty"},
      {L"Tazel_Web_A17.exe", "web", "a17"},
      {L"tazel_x_.exe", "x", "empty"},
      {L"tazel__y.exe", "", "y"},
      {L"tazel_a_b_c.exe", "a", "b"},
      {L"tazel_a_b (1).exe", "a", "b (1)"},
      {L"setup.v2_a_b.exe", "a", "b"},
      {L"tazel_a#b_c&d.exe", "a#b", "c&d"},
      {L"tazel_\u4e2d\u6587_X.exe", WideToCp936(L"\u4e2d\u6587"), "x"},
      {L"tazel_a", "a", "empty"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InstallerNameTokenOf(c.name, 1), c.pos) << WideToUtf8(c.name);
    EXPECT_EQ(InstallerNameTokenOf(c.name, 2), c.bdvid) << WideToUtf8(c.name);
  }
  EXPECT_EQ(InstallerNameTokenOf(L"tazel_a_b.exe", 0), "tazel");
}

TEST(MachineIdentity, GuidTextHasTheFixedFormAndIsFresh) {
  const std::regex form(
      "\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
  std::string first = NewGuidText();
  std::string second = NewGuidText();
  EXPECT_TRUE(std::regex_match(first, form)) << first;
  EXPECT_TRUE(std::regex_match(second, form)) << second;
  EXPECT_NE(first, second);
}

TEST(MachineIdentity, LocalTimeText) {
  std::tm moment{};
  moment.tm_year = 2024 - 1900;
  moment.tm_mon = 1;
  moment.tm_mday = 1;
  moment.tm_hour = 9;
  moment.tm_min = 5;
  moment.tm_sec = 3;
  EXPECT_EQ(LocalTimeTextOf(moment, 7), "2024-02-01 09:05:03 007");
  EXPECT_TRUE(std::regex_match(LocalTimeText(),
                               std::regex("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\d{3}")));
}

// Keeps the user's stored machine id (Windows: the registry of this prefix;
// Linux: the store under XDG_CONFIG_HOME, pointed at a temporary folder).
class MachineIdStore : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ReadRegistryText(RegistryHive::kCurrentUser, kMakerKey, "mn");
  }
  void TearDown() override {
    WriteRegistryText(RegistryHive::kCurrentUser, kMakerKey, "mn", saved_);
  }
  void Store(const std::string& value) {
    ASSERT_TRUE(WriteRegistryText(RegistryHive::kCurrentUser, kMakerKey, "mn", value));
  }

  ScopedTempDir config_;
  ScopedEnv configHome_{"XDG_CONFIG_HOME", WideToUtf8(config_.path())};
  std::string saved_;
};

TEST_F(MachineIdStore, NewIdIsStoredAndReadBack) {
  Store("");
  std::string id = LoadOrCreateMachineId();
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
  EXPECT_EQ(ReadRegistryText(RegistryHive::kCurrentUser, kMakerKey, "mn"), id);
  EXPECT_EQ(LoadOrCreateMachineId(), id);
  Store("");
  EXPECT_NE(LoadOrCreateMachineId(), id);  // GUID and clock enter the seed
}

TEST_F(MachineIdStore, StoredValueIsUsedUnchecked) {
  Store("abc");
  EXPECT_EQ(LoadOrCreateMachineId(), "abc");
  EXPECT_EQ(ReadRegistryText(RegistryHive::kCurrentUser, kMakerKey, "mn"), "abc");
}

}  // namespace
