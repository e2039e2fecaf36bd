#include "install/job_failures.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/test_environment.h"

namespace {

// An extraction with several failures names one reason: no archive first,
// then too little room, then a full disk met by any item, then any item
// whose bytes are wrong; only when every item merely could not be written
// is the folder to blame, naming the first item in the install folder.
TEST(JobFailures, AnExtractionBlamesTheArchiveTheRoomAndTheBytesBeforeTheFolder) {
  constexpr auto kUnusable = InstallFailureReason::kPackageUnusable;
  constexpr auto kDiskFull = InstallFailureReason::kDiskFull;
  constexpr auto kWrite = InstallFailureReason::kWriteFailed;
  struct Case {
    const char* what;
    bool opened;
    bool noRoom;
    std::vector<ItemFailure> failures;
    InstallFailureReason reason;
    std::wstring item;
  } cases[] = {
      {"no archive", false, false, {{L"a", ItemError::kCreateFailed}}, kUnusable, L""},
      {"no room", true, true, {}, kDiskFull, L""},
      {"a full disk after bad bytes", true, false,
       {{L"a", ItemError::kChecksumFailed}, {L"b", ItemError::kDiskFull}}, kDiskFull, L""},
      {"bad bytes after a write", true, false,
       {{L"a", ItemError::kCreateFailed}, {L"b", ItemError::kSizeMismatch}}, kUnusable, L""},
      {"writes only", true, false,
       {{L"a", ItemError::kThroughLink}, {L"b", ItemError::kFolderFailed}}, kWrite, L"inst/a"},
  };
  ScopedTempDir staged;
  for (const Case& c : cases) {
    ExtractResult extracted;
    extracted.archiveOpened = c.opened;
    extracted.itemCount = 3;
    extracted.uncompressedBytes = 1000;
    extracted.noRoom = c.noRoom;
    extracted.roomNeeded = 7;
    extracted.roomAvailable = 5;
    extracted.failures = c.failures;
    const InstallFailure failure = ExtractionFailure(extracted, L"inst/", staged.path());
    EXPECT_EQ(failure.reason, c.reason) << c.what;
    EXPECT_EQ(failure.item, c.item) << c.what;
    if (c.noRoom) {
      // The extraction measured the room before writing: its figures stand.
      EXPECT_EQ(failure.neededBytes, 7u);
      EXPECT_EQ(failure.availableBytes, 5u);
    } else if (c.reason == kDiskFull) {
      // Filled while written: the package's room against the volume now.
      EXPECT_EQ(failure.neededBytes, RoomNeeded(1000, 3)) << c.what;
      EXPECT_GT(failure.availableBytes, 0u) << c.what;
    }
  }
}

}  // namespace
