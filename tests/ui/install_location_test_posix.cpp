#include <gtest/gtest.h>

#include "product/install_folder.h"
#include "ui/install_location.h"

namespace {

TEST(PosixInstallLocationTest, DataFolderIsTheBase) {
  EXPECT_EQ(AppendProductFolder(DefaultInstallBase(L"/home/u/.local/share/")),
            L"/home/u/.local/share/TazelTool/");
  // The free space is asked for the folder itself (its nearest existing
  // ancestor, by the query), not for two characters of it.
  EXPECT_EQ(FreeSpaceProbePath(L"/home/u/x/TazelTool/"), L"/home/u/x/TazelTool/");
  EXPECT_NE(FreeSpaceTextFor(L"/nonexistent/deeper/TazelTool/"), L"");
}

}  // namespace
