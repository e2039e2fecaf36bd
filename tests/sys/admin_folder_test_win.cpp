// Which folders an elevated run trusts: only those that no one but the
// administrators and the system may change.
#include "sys/admin_folder.h"

#include <gtest/gtest.h>

#include <string>

#include "sys/files.h"
#include "sys/text.h"
#include "tests/sys/file_security_win.h"
#include "tests/test_environment.h"

#include <windows.h>

namespace {

TEST(AdminFolder, OnlyAdministratorsAndSystemMayChangeIt) {
  struct Case {
    const wchar_t* sddl;
    bool adminOnly;
  };
  const Case cases[] = {
      {L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", true},
      {L"O:SYD:(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;WD)", true},
      {L"O:BAD:(A;;FA;;;BA)(D;;FA;;;WD)", true},  // denying is no harm
      // Owned by a plain user, who may rewrite the list at will.
      {L"O:S-1-5-21-1-2-3-1001D:P(A;;FA;;;SY)(A;;FA;;;BA)", false},
      // A right to change it for someone else.
      {L"O:BAD:P(A;;FA;;;BA)(A;;FA;;;S-1-5-21-1-2-3-1001)", false},
      {L"O:BAD:P(A;;FA;;;BA)(A;;0x2;;;BU)", false},         // add a file
      {L"O:BAD:P(A;;FA;;;BA)(A;;0x4;;;AU)", false},         // add a folder
      {L"O:BAD:P(A;;FA;;;BA)(A;;0x40;;;WD)", false},        // delete a child
      {L"O:BAD:P(A;;FA;;;BA)(A;;SD;;;BU)", false},          // delete it
      {L"O:BAD:P(A;;FA;;;BA)(A;;WD;;;BU)", false},          // rewrite its list
      {L"O:BAD:P(A;;FA;;;BA)(A;;GW;;;BU)", false},
      {L"O:BAD:P(A;;FA;;;BA)(A;OICIIO;FA;;;CO)", false},    // creators' rights
      {L"O:BA", false},                                      // no list: all may
      {L"not a descriptor", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAdminOnlySecurity(c.sddl), c.adminOnly) << WideToUtf8(c.sddl);
  }
}

TEST(AdminFolder, MadeForAdministratorsAndRefusedWhenOthersMayWrite) {
  ScopedTempDir temp;
  const std::wstring made = temp.path() + L"made\\";
  EXPECT_TRUE(PrepareAdminFolder(made));
  EXPECT_TRUE(PrepareAdminFolder(made));  // found as made
  const std::wstring open = temp.path() + L"open\\";
  ASSERT_TRUE(CreateDirectoryW(open.c_str(), nullptr));
  OpenToEveryone(open);
  EXPECT_FALSE(PrepareAdminFolder(open));
  EXPECT_FALSE(PrepareAdminFolder(temp.path() + L"missing\\below\\"));
  ASSERT_TRUE(WriteFileBytes(temp.path() + L"file", "x"));
  EXPECT_FALSE(PrepareAdminFolder(temp.path() + L"file\\"));
}

}  // namespace
