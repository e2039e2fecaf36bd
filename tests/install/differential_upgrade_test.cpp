// The upgrade that fetches only the changed items: every way it can go
// ends in the new version byte for byte (fetched in ranges, or in full
// after giving up), or in a refusal with the old version whole.
#include <gtest/gtest.h>

#include "install/files/file_steps.h"
#include "install/files/installed_files.h"
#include "install/transaction/commit.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/install/upgrade_fixture.h"
#include "tests/test_environment.h"

namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// Bytes that do not compress, so that the kept file is most of the package.
std::string Noise(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 23);
  }
  return bytes;
}

// A version of the fixture's product with a large file both keep.
Items Version(int version) {
  Items items = VersionItems(version);
  items.emplace_back("keep/big.bin", Noise(60000, 7));
  return items;
}

TreeSnapshot TreeOf(const Items& items) {
  TreeSnapshot tree;
  for (const auto& [name, data] : items) {
    for (std::size_t at = name.find('/'); at != std::string::npos; at = name.find('/', at + 1)) {
      tree[name.substr(0, at)] = "dir";
    }
    if (name.back() != '/') tree[name] = data;
  }
  tree["user.cfg"] = "mine";
  return tree;
}

class DifferentialUpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path() + L"app" + kPathSeparator;
    runner_ = std::make_unique<UpgradeRunner>(dir_, temp_.path() + L"TazelTool.zip");
    runner_->Publish(true);
  }

  void InstallVersion1() {
    ASSERT_EQ(runner_->Run(PackageOf(Version(1))), InstallOutcome::kSucceeded);
    ASSERT_NE(runner_->LogText().find("upgrade: full package (no record of installed files)"),
              std::string::npos);
    ASSERT_TRUE(WriteFileBytes(dir_ + L"user.cfg", "mine"));
    v1_ = WithoutRecord(SnapshotTree(dir_));
    ASSERT_EQ(v1_, TreeOf(Version(1)));
  }

  ScopedTempDir temp_;
  std::wstring dir_;
  std::unique_ptr<UpgradeRunner> runner_;
  TreeSnapshot v1_;
};

// Each way ends in version 2 byte for byte, with its record; the table
// says which way it went.
TEST_F(DifferentialUpgradeTest, EveryWayEndsInTheNewVersion) {
  Items renamed = Version(1);
  renamed[2].first = "lib/renamed.dll";  // lib/a.dll under a new name
  Items allChanged = Version(2);
  allChanged.back().second = Noise(60000, 8);
  const struct {
    const char* what;
    Items v2;
    bool userEdit;  // the user changed lib/a.dll, which both versions have, after the install
    UpgradeRunner::Ranges ranges;
    bool badEntries;  // the entries file served is not the one signed
    bool entriesLine;
    const char* way;
  } cases[] = {
      {"changed, added, removed", Version(2), false, UpgradeRunner::Ranges::kExact, false, true,
       "upgrade: differential"},
      {"renamed", renamed, false, UpgradeRunner::Ranges::kExact, false, true, "upgrade: differential"},
      {"edited by the user", Version(2), true, UpgradeRunner::Ranges::kExact, false, true,
       "upgrade: differential"},
      {"no ranges", Version(2), false, UpgradeRunner::Ranges::kIgnored, false, true,
       "upgrade: full package (ranges: asked for a range"},
      {"another range", Version(2), false, UpgradeRunner::Ranges::kOther, false, true,
       "upgrade: full package ("},
      {"entries file not the signed one", Version(2), false, UpgradeRunner::Ranges::kExact, true, true,
       "upgrade: full package (the entries file is not the one the manifest names)"},
      {"manifest without entries", Version(2), false, UpgradeRunner::Ranges::kExact, false, false,
       "upgrade: full package (the manifest names no entries file)"},
      {"too many changes", allChanged, false, UpgradeRunner::Ranges::kExact, false, true,
       "more than the differential limit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveFolderTree(dir_);
    runner_->Publish(true);
    runner_->ranges = UpgradeRunner::Ranges::kExact;
    runner_->entriesServed.reset();
    InstallVersion1();
    if (c.userEdit) {
      ASSERT_TRUE(WriteFileBytes(dir_ + L"lib" + kPathSeparator + L"a.dll", "library A"));
    }
    runner_->Publish(c.entriesLine);
    runner_->ranges = c.ranges;
    const std::string package = PackageOf(c.v2);
    if (c.badEntries) {
      std::string entries = EntriesFileOf(package);
      entries[entries.size() - 2] ^= 1;
      runner_->entriesServed = entries;
    }
    ASSERT_EQ(runner_->Run(package), InstallOutcome::kSucceeded);
    const std::string log = runner_->LogText();
    EXPECT_NE(log.find(c.way), std::string::npos) << log;
    EXPECT_EQ(WithoutRecord(SnapshotTree(dir_)), TreeOf(c.v2));
    std::optional<InstalledFiles> record = ReadInstalledFiles(dir_);
    ASSERT_TRUE(record);
    std::size_t files = 0;
    for (const auto& item : c.v2) files += item.first.back() == '/' ? 0 : 1;
    EXPECT_EQ(record->files.size(), files);
    EXPECT_TRUE(StagingLeftovers(dir_).empty());
    const bool differential = std::string(c.way) == "upgrade: differential";
    if (differential) {
      // Neither the big file nor the whole package came over the wire.
      EXPECT_EQ(runner_->packageBytes, 0u);
      EXPECT_GT(runner_->rangeBytes, 0u);
      EXPECT_LT(runner_->rangeBytes, 60000u);
      EXPECT_NE(log.find("bytes saved"), std::string::npos);
    } else {
      EXPECT_EQ(runner_->packageBytes, package.size());
    }
  }
}

// A package replaced after its manifest was signed: the ranges do not
// verify, the whole package does not either, and version 1 stays whole.
TEST_F(DifferentialUpgradeTest, APackageChangedAfterSigningIsRefusedWithTheOldVersionWhole) {
  InstallVersion1();
  const std::string package = PackageOf(Version(2));
  std::string changed = package;
  const std::size_t at = changed.find("product v2, longer");
  ASSERT_NE(at, std::string::npos);
  changed[at] = 'P';
  runner_->servedInstead = changed;
  EXPECT_EQ(runner_->Run(package), InstallOutcome::kNoPackage);
  const std::string log = runner_->LogText();
  EXPECT_NE(log.find("upgrade: full package (tazel: "), std::string::npos) << log;
  EXPECT_NE(log.find("the package is not the release's"), std::string::npos) << log;
  EXPECT_EQ(WithoutRecord(SnapshotTree(dir_)), v1_);
  EXPECT_TRUE(StagingLeftovers(dir_).empty());
  runner_->servedInstead.reset();
  EXPECT_EQ(runner_->Run(package), InstallOutcome::kSucceeded);
  EXPECT_EQ(WithoutRecord(SnapshotTree(dir_)), TreeOf(Version(2)));
}

// The commit after a differential staging is the full package's: a step
// that fails puts version 1 back; a crash is settled by the next run into
// exactly one version.
TEST_F(DifferentialUpgradeTest, AFailedOrKilledCommitLeavesOneWholeVersion) {
  for (CommitFault fault : {CommitFault::kFail, CommitFault::kCrash}) {
    SCOPED_TRACE(fault == CommitFault::kFail ? "fails" : "crashes");
    RemoveFolderTree(dir_);
    InstallVersion1();
    const TreeSnapshot v1 = SnapshotTree(dir_);
    bool hit = false;
    runner_->services().commitFault = [&hit, fault](int step) {
      if (step != 4) return CommitFault::kNone;
      hit = true;
      return fault;
    };
    const InstallOutcome outcome = runner_->Run(PackageOf(Version(2)));
    runner_->services().commitFault = nullptr;
    ASSERT_TRUE(hit);
    EXPECT_NE(runner_->LogText().find("upgrade: differential"), std::string::npos);
    if (fault == CommitFault::kFail) {
      EXPECT_EQ(outcome, InstallOutcome::kPackageNotInstalled);
      EXPECT_EQ(SnapshotTree(dir_), v1);
    } else {
      EXPECT_EQ(outcome, InstallOutcome::kCancelled);
      EXPECT_FALSE(StagingLeftovers(dir_).empty());
      runner_->Run("");  // looks first, whatever becomes of its download
      const TreeSnapshot after = WithoutRecord(SnapshotTree(dir_));
      EXPECT_TRUE(after == v1_ || after == TreeOf(Version(2)));
    }
    EXPECT_TRUE(StagingLeftovers(dir_).empty());
    EXPECT_EQ(runner_->Run(PackageOf(Version(2))), InstallOutcome::kSucceeded);
    EXPECT_EQ(WithoutRecord(SnapshotTree(dir_)), TreeOf(Version(2)));
  }
}

}  // namespace
