// Where the support log goes: the temporary folder, or for an elevated run
// the administrators' folder of the product, never one the plain user's
// programs may rewrite.
#include "product/install_log.h"

#include <gtest/gtest.h>

#include "product/profile.h"
#include "sys/admin_folder.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/support_log.h"
#include "tests/test_environment.h"

namespace {

TEST(InstallLog, InTheTemporaryFolderOrElevatedTheAdministrators) {
  const std::wstring path = InstallLogPath();
  const std::wstring name = std::wstring(kProductFolder) + L"-install.log";
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(FileNamePart(path), name);
  const std::wstring temp = QueryTempDirectory();
  if (!RunsElevated()) {
    EXPECT_EQ(path, temp + name);
    return;
  }
  // Elevated (Windows; the tests run so under Wine).
  const std::wstring folder = DirectoryPart(path);
  EXPECT_EQ(folder, AdminDataFolder(kProductFolder));
  EXPECT_NE(folder.compare(0, temp.size(), temp), 0);
  EXPECT_TRUE(PrepareAdminFolder(folder));
  // Written and put aside when full, all inside that folder.
  std::shared_ptr<SupportLog> log = SupportLog::Open(path, 200);
  for (int i = 0; i < 8; ++i) log->Write("a line of the elevated run's account");
  log.reset();
  EXPECT_GT(QueryFileSize(path), 0);
  EXPECT_GT(QueryFileSize(path + L".old"), 0);
  RemoveFile(path);
  RemoveFile(path + L".old");
}

}  // namespace
