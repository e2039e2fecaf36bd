// What the upgrade tests share: two versions of a small product as
// packages, the job run over real extraction and commit with the
// registration steps recorded only, and the install folder's whole
// content as a comparable value.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "install/install_job.h"
#include "tests/test_environment.h"

// Every entry below `root` (relative path -> "dir", "link" or the file's
// bytes); empty when `root` does not exist.
using TreeSnapshot = std::map<std::string, std::string>;
TreeSnapshot SnapshotTree(const std::wstring& root);

// The versions' items: name -> content ("" for a folder whose name ends
// in '/'). Version 2 changes some files, keeps one, drops a file and a
// folder and adds new ones.
std::vector<std::pair<std::string, std::string>> VersionItems(int version);
// The package of `version`; `damageLast` gives its last item a wrong CRC.
std::string VersionPackage(int version, bool damageLast = false);
// A package of `items` (name -> content, as above).
std::string PackageOf(const std::vector<std::pair<std::string, std::string>>& items,
                      bool damageLast = false);
// The install folder with `version` in place and the user's own file
// "user.cfg" ("mine"), without the record of installed files.
TreeSnapshot ExpectedTree(int version);
TreeSnapshot WithoutRecord(TreeSnapshot tree);

// The entries file scripts/sign_package.py publishes for `package`
// (install/package/package_entries.h), made from its central directory.
std::string EntriesFileOf(const std::string& package);

// Names of staging folders beside (or in) `installDir`.
std::vector<std::wstring> StagingLeftovers(const std::wstring& installDir);

// The job with a fetcher that yields given bytes, real extraction and
// commit, the other steps recorded by name in `log`.
class UpgradeRunner {
 public:
  explicit UpgradeRunner(std::wstring installDir, std::wstring packagePath);
  ~UpgradeRunner();
  // Runs one job over `package` (empty: no package arrives).
  InstallOutcome Run(const std::string& package);

  InstallJobServices& services() { return services_; }
  std::vector<std::string> log;
  InstallFailure failure;
  // Set the cancel flag when the progress reaches this value.
  double cancelAt = 1000;
  // Above 0, the fetcher streams: each attempt writes the package in this
  // many pieces into a partial file, telling the job of each as the HTTP
  // fetcher does; 0: the package arrives whole.
  int streamPieces = 0;
  // With streaming, the first attempt of a run breaks after this many
  // pieces, keeping them for the next attempt to resume; 0: it never does.
  int breakAfterPieces = 0;
  // With a break: the first attempt's bytes are not the package (a page of
  // another server, say), and the next attempt starts the file over.
  bool garbledFirst = false;
  // Publishing as scripts/sign_package.py does: each run's package comes
  // with a signed release manifest (a newer version each run) naming its
  // entries file; false: no manifest at all.
  void Publish(bool withEntriesLine);
  // What the served ranges and entries file do (with Publish).
  enum class Ranges {
    kExact,    // each range as asked
    kIgnored,  // a server without ranges: refused
    kOther,    // another range than the one asked for (one byte later)
  };
  Ranges ranges = Ranges::kExact;
  // Set: served as the entries file instead of the package's own.
  std::optional<std::string> entriesServed;
  // Set: served (whole and in ranges) instead of the package the
  // manifest is signed for (a package replaced after signing).
  std::optional<std::string> servedInstead;
  // Bytes the latest run fetched: the package's, and of ranges.
  std::uint64_t packageBytes = 0;
  std::uint64_t rangeBytes = 0;
  // The support log of the latest run.
  std::string LogText() const;

 private:
  class Sink;
  class Fetcher;
  class Stats;
  std::wstring installDir_;
  std::unique_ptr<Sink> sink_;
  std::unique_ptr<Fetcher> fetcher_;
  std::unique_ptr<Stats> stats_;
  std::unique_ptr<class TestSigner> signer_;
  bool entriesLine_ = false;
  int published_ = 0;
  std::shared_ptr<CancelFlag> cancel_;
  ScopedTempDir logDir_;  // apart from the folders the tests look into
  std::wstring logPath_;
  InstallJobServices services_;
};
