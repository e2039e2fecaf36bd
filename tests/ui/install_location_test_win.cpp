#include <gtest/gtest.h>

#include "ui/install_location.h"

namespace {

TEST(WindowsInstallLocationTest, RoamingBaseAndVolume) {
  EXPECT_EQ(DefaultInstallBase(L"C:\\Users\\u\\AppData\\Local\\"), L"C:\\Users\\u\\AppData\\Roaming\\");
  EXPECT_EQ(AppendProductFolder(DefaultInstallBase(L"C:\\Users\\u\\AppData\\Local\\")),
            L"C:\\Users\\u\\AppData\\Roaming\\TazelTool\\");
  // Only the last "Local" changes; a path without one stays.
  EXPECT_EQ(DefaultInstallBase(L"C:\\Local\\Local\\"), L"C:\\Local\\Roaming\\");
  EXPECT_EQ(DefaultInstallBase(L"C:\\Data\\"), L"C:\\Data\\");
  EXPECT_EQ(FreeSpaceProbePath(L"C:\\Apps\\TazelTool\\"), L"C:");
}

}  // namespace
