#include "install/install_job.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <map>

#include "install/files/file_steps.h"
#include "product/profile.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/text.h"
#include "tests/install/test_signer.h"
#include "tests/install/zip_writer.h"
#include "tests/test_environment.h"

namespace {

using Log = std::vector<std::string>;

// Turns each call from the job into one log entry. A failure is logged by its reason alone, so the
// whole InstallFailure is also kept for tests that look at its item or version.
class RecordingSink : public InstallReportSink {
 public:
  explicit RecordingSink(Log& log) : log_(log) {}
  // The fraction is cut off, so a value of 25.25 would be logged as "25".
  void ShowProgress(double value) override { log_.push_back(std::to_string(static_cast<int>(value))); }
  void ShowFinishPage() override { log_.push_back("finish-page"); }
  void MarkInstallFinished() override { log_.push_back("finished"); }
  void ShowInstallFailed(const InstallFailure& failure) override {
    log_.push_back(std::string("failed:") + InstallFailureName(failure.reason));
    failure_ = failure;
  }
  // Keeps the last failure until a test resets it; a run that reports none leaves the old one in
  // place.
  InstallFailure failure_;

 private:
  Log& log_;
};

// Each attempt yields a file of the next size in the script, or fails:
// kUnreachable (no file), kWriteFailed, kCancelled (which also cancels the
// job's flag, as a quit during the transfer does), kProxyRefused.
constexpr long kUnreachable = -1, kWriteFailed = -2, kCancelled = -3, kProxyRefused = -4;
class ScriptedFetcher : public PackageFetcher {
 public:
  ScriptedFetcher(std::vector<long> sizes, std::string package = {})
      : sizes_(std::move(sizes)), package_(std::move(package)) {}
  FetchResult Fetch(const std::string& resolver, const std::wstring& target,
                    const FetchProgress&, const DownloadWritten&) override {
    resolvers.push_back(resolver);
    RemoveFile(target);
    long size = attempt_ < sizes_.size() ? sizes_[attempt_] : kUnreachable;
    ++attempt_;
    if (size == kUnreachable) return FetchResult::kUnreachable;
    if (size == kWriteFailed) return FetchResult::kWriteFailed;
    if (size == kProxyRefused) return FetchResult::kProxyRefused;
    if (size == kCancelled) {
      if (cancel) cancel->Cancel();
      return FetchResult::kCancelled;
    }
    std::string bytes = package_;
    bytes.resize(static_cast<std::size_t>(size), '\0');
    WriteFileBytes(target, bytes);
    return FetchResult::kFetched;
  }
  // Each attempt at a file beside the package yields the next entry of
  // `beside[suffix]`: its bytes, or one of the failures below.
  FetchResult FetchBeside(const std::string& suffix, const std::string& resolver,
                          std::string& bytes) override {
    besideRequests.push_back(suffix + "@" + resolver);
    std::vector<std::string>& script = beside[suffix];
    std::string next = script.empty() ? kUnreachableText : script.front();
    if (!script.empty()) script.erase(script.begin());
    if (next == kUnreachableText) return FetchResult::kUnreachable;
    if (next == kAbsentText) return FetchResult::kAbsent;
    if (next == kCancelledText) {
      if (cancel) cancel->Cancel();
      return FetchResult::kCancelled;
    }
    bytes = next;
    return FetchResult::kFetched;
  }
  static constexpr const char* kUnreachableText = "<unreachable>";
  static constexpr const char* kCancelledText = "<cancelled>";
  static constexpr const char* kAbsentText = "<absent>";  // as beside a package file on disk
  std::shared_ptr<CancelFlag> cancel;
  std::vector<std::string> resolvers;
  std::map<std::string, std::vector<std::string>> beside;
  std::vector<std::string> besideRequests;

 private:
  std::vector<long> sizes_;
  std::string package_;
  std::size_t attempt_ = 0;
};

class RecordingStats : public StatReporter {
 public:
  explicit RecordingStats(Log& log) : log_(log) {}
  void Send(const InstallContext&, const char* event) override {
    log_.push_back(std::string("stat:") + event);
  }

 private:
  Log& log_;
};

class InstallJobTest : public ::testing::Test {
 protected:
  InstallJobTest() : sink_(log_), stats_(log_) {
    context_.installDir = temp_.path() + L"inst" + std::wstring(1, temp_.path().back());
    CreateSingleDirectory(context_.installDir);
    services_.stats = &stats_;
    services_.packagePath = temp_.path() + L"TazelTool.zip";
    // The releases the tests make are numbered from 1; the scope's own
    // rows set the floor and the clock they test.
    services_.releaseFloor = "1.0";
    services_.utcNow = [] { return std::int64_t{1799064000}; };  // 2027-01-04T12:00:00Z
    InstallSteps& s = services_.steps;
    s.extract = [this](const std::wstring& package, const std::wstring&, const ExtractProgress& p) {
      log_.push_back("extract");
      extractedSize_ = QueryFileSize(package);
      p(0, 1);
      ExtractResult r;
      r.archiveOpened = extractOpens_;
      r.itemCount = 1;
      if (extractError_ != ItemError::kNone) r.failures.push_back({L"tazel", extractError_});
      return r;
    };
    s.writeUninstallEntry = [this](const InstallContext& context, std::uint64_t) {
      log_.push_back("uninstall-entry");
      registeredVersion_ = context.productVersion;
    };
    s.writeInstallRecord = [this](const InstallContext&) { log_.push_back("install-record"); };
    s.createShortcuts = [this](const InstallContext&) { log_.push_back("shortcuts"); };
    s.runPostInstallActions = [this](const InstallContext&) { log_.push_back("post-install"); };
    s.launch = [this](const std::wstring& program, const std::wstring& folder) {
      log_.push_back("launch");
      launched_ = program;
      launchFolder_ = folder;
      return true;
    };
  }

  // The job uses the fetcher only through this pointer, so the fetcher has to live until the call
  // returns. Other services keep what the test set.
  InstallOutcome Run(ScriptedFetcher& fetcher) {
    services_.fetcher = &fetcher;
    return RunInstallJob(context_, sink_, services_);
  }

  ScopedTempDir temp_;
  Log log_;
  RecordingSink sink_;
  RecordingStats stats_;
  InstallContext context_;
  InstallJobServices services_;
  bool extractOpens_ = true;
  ItemError extractError_ = ItemError::kNone;
  // -2 means that the extraction has not run since the last reset.
  std::int64_t extractedSize_ = -2;
  std::wstring launched_, launchFolder_;
  std::string registeredVersion_;
};

// The log of a full success with the replaced extraction. The product is registered before the
// shortcuts are made, and "finished" comes after the success event.
const Log kSuccessTail = {"extract", "50", "uninstall-entry", "install-record", "96", "shortcuts",
                          "post-install", "97", "launch", "finish-page", "stat:succeed", "finished"};

TEST_F(InstallJobTest, ResolverFallbackRules) {
  // The order of attempts when services_.resolvers is left alone: first without a named resolver,
  // then nine more. An address that is listed again is also tried again.
  const std::vector<std::string> all = {"", "8.8.8.8", "114.114.114.114", "101.198.198.198",
                                        "223.5.5.5", "180.76.76.76", "101.226.4.6", "123.125.81.6",
                                        "101.226.4.6", "101.226.4.6"};
  // The size limit depends on the attempt. The first accepts 512 bytes, the fallback wants more
  // than 512, and the test after the last attempt accepts 512 again. So 511, 512, 512, 513 takes
  // four attempts, while 512 from the tenth still installs.
  struct Case {
    const char* what;
    std::vector<long> sizes;
    std::size_t attempts;
    std::int64_t extracted;  // -2: no extraction
  } cases[] = {
      {"512 accepted at once", {512}, 1, 512},
      {"511 starts the fallback", {511, 513}, 2, 513},
      {"no file starts the fallback", {-1, 600}, 2, 600},
      {"512 during the fallback moves on", {511, 512, 512, 513}, 4, 513},
      {"the ninth resolver's 512 passes the final test",
       {-1, 512, 512, 512, 512, 512, 512, 512, 512, 512}, 10, 512},
      {"all fail", {}, 10, -2},
      {"all too small", {511, 511, 511, 511, 511, 511, 511, 511, 511, 511}, 10, -2},
  };
  for (const Case& c : cases) {
    log_.clear();
    // Without this a case that skips the extraction would still show the size from the case
    // before.
    extractedSize_ = -2;
    ScriptedFetcher fetcher(c.sizes);
    InstallOutcome outcome = Run(fetcher);
    // Compares the resolvers themselves, not just their number, with the first entries of the full
    // list.
    EXPECT_EQ(fetcher.resolvers, std::vector<std::string>(all.begin(), all.begin() + c.attempts))
        << c.what;
    EXPECT_EQ(extractedSize_, c.extracted) << c.what;
    if (c.extracted == -2) {
      EXPECT_EQ(outcome, InstallOutcome::kNoPackage) << c.what;
      EXPECT_EQ(log_.front(), "stat:error") << c.what;  // one "error", nothing else
      EXPECT_EQ(log_.size(), 2u) << c.what;
    } else {
      EXPECT_EQ(outcome, InstallOutcome::kSucceeded) << c.what;
      EXPECT_EQ(log_, kSuccessTail) << c.what;
      EXPECT_FALSE(PathExists(services_.packagePath)) << c.what;
    }
  }
}

TEST_F(InstallJobTest, UnusablePackageIsAFailureNotASuccess) {
  struct Case {
    bool opens;
    // Where the archive does not open, this error must not matter: the first row has kCreateFailed
    // and still blames the package.
    ItemError error;
    const char* reason;
  } cases[] = {
      {false, ItemError::kCreateFailed, "package-unusable"},
      // Bytes that are wrong blame the package, not the disk.
      {true, ItemError::kChecksumFailed, "package-unusable"},
      {true, ItemError::kCreateFailed, "write-failed"},
      {true, ItemError::kFolderInTheWay, "write-failed"},
  };
  for (const Case& c : cases) {
    log_.clear();
    sink_.failure_ = {};
    extractOpens_ = c.opens;
    extractError_ = c.error;
    ScriptedFetcher fetcher({4096});
    EXPECT_EQ(Run(fetcher), InstallOutcome::kPackageNotInstalled) << c.reason;
    // Extraction has begun, so "50" is there, but nothing is registered and no shortcut is made.
    EXPECT_EQ(log_, (Log{"extract", "50", "stat:error", std::string("failed:") + c.reason}));
    EXPECT_FALSE(PathExists(services_.packagePath));
    // The item that could not be written is named, in the install folder.
    const bool write = std::string(c.reason) == "write-failed";
    EXPECT_EQ(sink_.failure_.item, write ? context_.installDir + L"tazel" : L"");
  }
}

// When attempts fail in different ways, one reason has to win. A write failure ends the download
// at once and wins; a file that is too small outranks a proxy refusal, and the refusal outranks
// plain unreachability.
TEST_F(InstallJobTest, EachFailureNamesItsReason) {
  struct Case {
    const char* what;
    std::vector<long> sizes;
    std::size_t attempts;
    const char* reason;
    bool namesPackage;
  } cases[] = {
      {"nothing arrives", {}, 10, "package-unreachable", false},
      {"only too small files", std::vector<long>(10, 100), 10, "package-unusable", false},
      // Another resolver cannot fix a full disk: the download ends there.
      {"the package cannot be written", {kUnreachable, kWriteFailed}, 2, "write-failed", true},
      // The direct attempts cannot get past an office proxy: the proxy is
      // what the user can fix. Anything that got further says more.
      {"a proxy wants credentials", {kProxyRefused}, 10, "proxy-auth-required", false},
      {"a proxy refused, the last resolver got a stub",
       {kProxyRefused, kUnreachable, kUnreachable, kUnreachable, kUnreachable, kUnreachable,
        kUnreachable, kUnreachable, kUnreachable, 100},
       10, "package-unusable", false},
      {"a proxy refused, then a full disk", {kProxyRefused, kWriteFailed}, 2, "write-failed",
       true},
  };
  for (const Case& c : cases) {
    log_.clear();
    ScriptedFetcher fetcher(c.sizes);
    EXPECT_EQ(Run(fetcher), InstallOutcome::kNoPackage) << c.what;
    EXPECT_EQ(fetcher.resolvers.size(), c.attempts) << c.what;
    EXPECT_EQ(log_, (Log{"stat:error", std::string("failed:") + c.reason})) << c.what;
    // Only a write failure names an item here, and it is the package file, since extraction was
    // never reached.
    EXPECT_EQ(sink_.failure_.item, c.namesPackage ? services_.packagePath : L"") << c.what;
    EXPECT_FALSE(PathExists(services_.packagePath)) << c.what;
  }
}

TEST_F(InstallJobTest, QuitDuringTheDownloadLeavesNothing) {
  // The third entry would be accepted if it were asked for, so two recorded attempts prove that
  // the job stopped at the quit.
  ScriptedFetcher fetcher({kUnreachable, kCancelled, 1000});
  fetcher.cancel = std::make_shared<CancelFlag>();
  services_.cancel = fetcher.cancel;
  EXPECT_EQ(Run(fetcher), InstallOutcome::kCancelled);
  EXPECT_EQ(fetcher.resolvers.size(), 2u);  // no attempt after the quit
  EXPECT_TRUE(log_.empty());                // no event, no page, no step
  EXPECT_FALSE(PathExists(services_.packagePath));
}

// A quit before the commit changes nothing; once the commit has begun the
// product is finished and registered, only nothing is started or shown.
TEST_F(InstallJobTest, QuitBeforeTheCommitChangesNothingAfterItFinishesQuietly) {
  ASSERT_TRUE(RemoveEmptyFolder(context_.installDir));  // a first install
  auto cancel = std::make_shared<CancelFlag>();
  services_.cancel = cancel;
  // Kept so that the wrapper below can call it and the second half of the test can put it back.
  auto extract = services_.steps.extract;
  services_.steps.extract = [&](const std::wstring& package, const std::wstring& dir,
                                const ExtractProgress& p) {
    // The quit comes before the extraction does its work. The extraction still runs to its end,
    // and the job notices the flag before it commits.
    cancel->Cancel();
    return extract(package, dir, p);
  };
  ScriptedFetcher fetcher({1000});
  EXPECT_EQ(Run(fetcher), InstallOutcome::kCancelled);
  EXPECT_EQ(log_, (Log{"extract", "50"}));
  EXPECT_FALSE(PathExists(services_.packagePath));
  // Nothing where the install folder would be, no staging left beside it.
  EXPECT_EQ(ListFolder(temp_.path()), std::vector<std::wstring>{});

  log_.clear();
  // The old flag stays cancelled, so the second run needs a new one. The hook below captures the
  // variable by reference and therefore cancels this new flag.
  services_.cancel = cancel = std::make_shared<CancelFlag>();
  services_.steps.extract = extract;
  // Used here only as a moment inside the commit; kNone means that it injects no fault.
  services_.commitFault = [&](int) {
    cancel->Cancel();
    return CommitFault::kNone;
  };
  ScriptedFetcher again({1000});
  EXPECT_EQ(Run(again), InstallOutcome::kSucceeded);
  // The success tail without "launch", "finish-page" and "finished"; the success event is still
  // sent.
  EXPECT_EQ(log_, (Log{"extract", "50", "uninstall-entry", "install-record", "96", "shortcuts",
                       "post-install", "97", "stat:succeed"}));
  EXPECT_TRUE(IsDirectory(context_.installDir));
  EXPECT_EQ(ListFolder(temp_.path()), std::vector<std::wstring>{L"inst"});
}

TEST_F(InstallJobTest, NoPrivateFolderIsAFailureBeforeAnyDownload) {
  // An empty path stands for having no private folder to download into; it is reported as a write
  // failure, before any resolver is tried.
  services_.packagePath.clear();
  ScriptedFetcher fetcher({4096});
  EXPECT_EQ(Run(fetcher), InstallOutcome::kNoPackage);
  EXPECT_TRUE(fetcher.resolvers.empty());
  EXPECT_EQ(log_, (Log{"stat:error", "failed:write-failed"}));
}

TEST_F(InstallJobTest, LaunchesTheMainExecutableInTheInstallDirectory) {
  ScriptedFetcher fetcher({1000});
  // Set before the run, because the name of the main executable depends on it.
  context_.osBits = 64;
  Run(fetcher);
  EXPECT_EQ(launched_, context_.installDir + MainExecutableName(64).wide);
  EXPECT_EQ(launchFolder_, context_.installDir);
}

// Unattended without --launch: the same steps, page and event, no start.
TEST_F(InstallJobTest, NoLaunchStartsNothingAndChangesNothingElse) {
  services_.launchProduct = false;
  ScriptedFetcher fetcher({1000});
  EXPECT_EQ(Run(fetcher), InstallOutcome::kSucceeded);
  Log tail = kSuccessTail;
  tail.erase(std::find(tail.begin(), tail.end(), "launch"));
  ASSERT_GE(log_.size(), tail.size());
  EXPECT_EQ(Log(log_.end() - static_cast<std::ptrdiff_t>(tail.size()), log_.end()), tail);
  EXPECT_TRUE(launched_.empty());
}

// An installation of ours in another folder goes once the new one is
// committed and registered, by its record; one that shares its folder
// with the new one (the same, above or inside it) stays, and what the
// removal leaves changes nothing of the new installation's outcome.
TEST_F(InstallJobTest, AnEarlierCopyElsewhereGoesOnceTheNewOneIsInPlace) {
  const std::wstring sep(1, temp_.path().back());
  const std::wstring& dir = context_.installDir;
  struct Case {
    const char* what;
    std::wstring earlier;
    std::vector<long> attempts;
    bool removed;
  } cases[] = {
      {"none", L"", {1000}, false},
      {"elsewhere", temp_.path() + L"old" + sep, {1000}, true},
      {"the same folder", dir, {1000}, false},
      {"the same folder, spelt with two separators", dir + sep, {1000}, false},
      {"the folder the new one lies in", temp_.path(), {1000}, false},
      {"inside the new folder", dir + L"sub" + sep, {1000}, false},
      {"a sibling whose name the new one starts", temp_.path() + L"inst2" + sep, {1000}, true},
      {"elsewhere, but the install failed", temp_.path() + L"old" + sep, {kWriteFailed}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.clear();
    std::vector<std::wstring> asked;
    services_.previousInstallDir = c.earlier;
    services_.steps.removeInstallation = [&](const std::wstring& folder) {
      asked.push_back(folder);
      log_.push_back("remove-earlier");
      RemovalResult kept;
      kept.kept = {L"tazel"};  // in use: it stays, and the new install stands
      return kept;
    };
    ScriptedFetcher fetcher(c.attempts);
    const InstallOutcome outcome = Run(fetcher);
    if (c.removed) {
      EXPECT_EQ(outcome, InstallOutcome::kSucceeded);
      EXPECT_EQ(asked, std::vector<std::wstring>{c.earlier});
      Log expected = kSuccessTail;
      expected.push_back("remove-earlier");
      EXPECT_EQ(Log(log_.end() - expected.size(), log_.end()), expected);
    } else {
      EXPECT_TRUE(asked.empty());
    }
  }
}

TEST_F(InstallJobTest, RealExtractionReportsItsValues) {
  ZipWriter zip;
  zip.AddFile("a", std::string(300, 'a')).AddFile("b", "b").AddFile("c", "").AddFolder("d/");
  std::string bytes = zip.Bytes();
  // A smaller archive would fail the size test of the first attempt and start the fallback, for
  // which the script has no entry.
  ASSERT_GE(bytes.size(), 512u);
  ScriptedFetcher fetcher({static_cast<long>(bytes.size())}, bytes);
  // The real function writes no "extract" entry, so the log holds only the progress it reports.
  services_.steps.extract = ExtractPackage;
  EXPECT_EQ(Run(fetcher), InstallOutcome::kSucceeded);
  // Four entries, the empty file and the folder included, are reported with 0 to 3 of 4 done: 50,
  // 61, 72 and 83.
  Log expected = {"50", "61", "72", "83"};
  // Skips "extract" and "50", which come from the replaced extraction, and continues at
  // "uninstall-entry".
  expected.insert(expected.end(), kSuccessTail.begin() + 2, kSuccessTail.end());
  EXPECT_EQ(log_, expected);
  EXPECT_EQ(ReadFileBytes(context_.installDir + L"a").value_or(""), std::string(300, 'a'));
  EXPECT_FALSE(PathExists(services_.packagePath));

  // Not an archive: the job stops after the extraction.
  log_.clear();
  // 700 zero bytes pass the size test, so it is the extraction that rejects them, before it
  // reports any progress.
  ScriptedFetcher junk({700});
  EXPECT_EQ(Run(junk), InstallOutcome::kPackageNotInstalled);
  EXPECT_EQ(log_, (Log{"stat:error", "failed:package-unusable"}));
  EXPECT_FALSE(PathExists(services_.packagePath));
}

// With a key, the release manifest and its signature come first, the
// same way as the package; they decide whether anything is fetched at all,
// and the package must be the one the manifest describes.
TEST_F(InstallJobTest, ReleaseManifestDecidesWhatIsFetchedAndInstalled) {
  ZipWriter zip;
  zip.AddFile("tazel", std::string(1000, 't'));
  const std::string bytes = zip.Bytes();
  TestSigner signer, other;
  auto manifestOf = [&](const char* version, const std::string& package, const char* product) {
    return TestSigner::ManifestFor(product, version, package);
  };
  const std::string v2 = manifestOf("2.0.0.0", bytes, kProductId);
  std::string wrongSize = v2;
  wrongSize.replace(wrongSize.find("size="), 5 + std::to_string(bytes.size()).size(),
                    "size=" + std::to_string(bytes.size() + 1));
  const std::string wrongSha = manifestOf("2.0.0.0", bytes + "x", kProductId);
  const std::string otherProduct = manifestOf("2.0.0.0", bytes, "someone-else");
  std::string changed = v2;
  changed.replace(changed.find("2.0.0.0"), 7, "2.0.0.9");
  const std::string unreachable = ScriptedFetcher::kUnreachableText;
  services_.resolvers = {"10.0.0.1", "10.0.0.2"};
  const Log kCurrent = {"97", "launch", "finish-page", "stat:succeed", "finished"};
  const Log kUnusable = {"stat:error", "failed:package-unusable"};
  const Log kUnreachable = {"stat:error", "failed:package-unreachable"};
  const Log kRefused = {"stat:error", "failed:newer-installed"};

  struct Case {
    const char* what;
    std::string manifest;  // empty: none anywhere
    std::string signature;
    std::string installed;  // the installed version; empty: none
    bool intact;
    bool allowDowngrade;
    InstallOutcome outcome;
    bool downloads;
    Log log;
  } cases[] = {
      {"first install", v2, signer.SignManifest(v2), "", true, false, InstallOutcome::kSucceeded,
       true, kSuccessTail},
      {"the same version, whole", v2, signer.SignManifest(v2), "2.0", true, false,
       InstallOutcome::kAlreadyCurrent, false, kCurrent},
      {"the same version, damaged: repair", v2, signer.SignManifest(v2), "2.0.0.0", false, false,
       InstallOutcome::kSucceeded, true, kSuccessTail},
      {"upgrade", v2, signer.SignManifest(v2), "1.9.9.9", true, false, InstallOutcome::kSucceeded,
       true, kSuccessTail},
      {"downgrade refused", v2, signer.SignManifest(v2), "2.0.0.10", true, false,
       InstallOutcome::kNewerInstalled, false, kRefused},
      {"downgrade allowed", v2, signer.SignManifest(v2), "2.0.0.10", true, true,
       InstallOutcome::kSucceeded, true, kSuccessTail},
      {"an installed version that is no version", v2, signer.SignManifest(v2), "beta", true, false,
       InstallOutcome::kSucceeded, true, kSuccessTail},
      {"no manifest", "", signer.SignManifest(v2), "", true, false, InstallOutcome::kNoPackage,
       false, kUnreachable},
      {"no signature", v2, "", "", true, false, InstallOutcome::kNoPackage, false, kUnreachable},
      {"another key's", v2, other.SignManifest(v2), "1.0", true, false,
       InstallOutcome::kNoPackage, false, kUnusable},
      {"changed after signing", changed, signer.SignManifest(v2), "1.0", true, false,
       InstallOutcome::kNoPackage, false, kUnusable},
      {"signature of the wrong length", v2, signer.SignManifest(v2) + "\n", "1.0", true, false,
       InstallOutcome::kNoPackage, false, kUnusable},
      {"another product's", otherProduct, signer.SignManifest(otherProduct), "1.0", true, false,
       InstallOutcome::kNoPackage, false, kUnusable},
      {"wrong sha512", wrongSha, signer.SignManifest(wrongSha), "1.0", true, false,
       InstallOutcome::kNoPackage, true, kUnusable},
      {"wrong size", wrongSize, signer.SignManifest(wrongSize), "1.0", true, false,
       InstallOutcome::kNoPackage, true, kUnusable},
  };
  for (const Case& c : cases) {
    log_.clear();
    registeredVersion_.clear();
    services_.packageKey = signer.PublicKey();
    services_.allowDowngrade = c.allowDowngrade;
    services_.steps.installedVersion = [&c](const InstallContext&) { return c.installed; };
    services_.steps.installedFilesIntact = [&c](const std::wstring&) { return c.intact; };
    ScriptedFetcher fetcher({static_cast<long>(bytes.size())}, bytes);
    // The manifest comes through the second resolver: every file beside the
    // package takes the package's routes.
    if (!c.manifest.empty()) fetcher.beside[".release"] = {unreachable, unreachable, c.manifest};
    if (!c.signature.empty()) fetcher.beside[".release.sig"] = {c.signature};
    EXPECT_EQ(Run(fetcher), c.outcome) << c.what;
    EXPECT_EQ(log_, c.log) << c.what;
    EXPECT_EQ(fetcher.resolvers.size(), c.downloads ? 1u : 0u) << c.what;
    EXPECT_FALSE(PathExists(services_.packagePath)) << c.what;
    if (c.outcome == InstallOutcome::kSucceeded) {
      EXPECT_EQ(registeredVersion_, "2.0.0.0") << c.what;
    }
    if (c.outcome == InstallOutcome::kNewerInstalled) {
      EXPECT_EQ(sink_.failure_.version, c.installed) << c.what;
    }
    if (c.manifest.empty()) {
      EXPECT_EQ(fetcher.besideRequests,
                (std::vector<std::string>{".release@", ".release@10.0.0.1", ".release@10.0.0.2"}))
          << c.what;
    }
  }
  services_.allowDowngrade = false;
  services_.steps.installedVersion = nullptr;

  // Without a key nothing is asked for, and the profile's version is
  // registered.
  log_.clear();
  services_.packageKey.reset();
  ScriptedFetcher unsigned_fetcher({static_cast<long>(bytes.size())}, bytes);
  EXPECT_EQ(Run(unsigned_fetcher), InstallOutcome::kSucceeded);
  EXPECT_TRUE(unsigned_fetcher.besideRequests.empty());
  EXPECT_EQ(registeredVersion_, "");

  // A quit while the manifest is fetched: no event, no page, no file.
  log_.clear();
  services_.packageKey = signer.PublicKey();
  ScriptedFetcher quitting({static_cast<long>(bytes.size())}, bytes);
  quitting.beside[".release"] = {ScriptedFetcher::kCancelledText};
  quitting.cancel = std::make_shared<CancelFlag>();
  services_.cancel = quitting.cancel;
  EXPECT_EQ(Run(quitting), InstallOutcome::kCancelled);
  EXPECT_TRUE(log_.empty());
  EXPECT_TRUE(quitting.resolvers.empty());
}

// Each way the publisher's word can be missing or refused ends the job
// before the package is asked for (a wrong package right after it), with
// its own reason: what could not be fetched is unreachable like the
// package, what arrived and did not verify is unusable and says why.
TEST_F(InstallJobTest, EachReleaseRefusalHasItsReason) {
  ZipWriter zip;
  zip.AddFile("tazel", std::string(1000, 't'));
  const std::string bytes = zip.Bytes();
  TestSigner signer, other;
  const std::string here = QueryPlatformName();
  const std::string there = here == "windows" ? "linux" : "windows";
  auto manifest = [&](const char* version, const std::string& platform = QueryPlatformName(),
                      const std::string& expires = "") {
    return TestSigner::ManifestFor(kProductId, version, bytes, platform, expires);
  };
  const std::string good = manifest("2024.5");
  const std::string unreachable = ScriptedFetcher::kUnreachableText;
  services_.resolvers = {"10.0.0.1"};
  services_.releaseFloor = "2024.5";
  struct Case {
    const char* what;
    std::string manifest;  // the unreachable marker: no route brings it
    std::string signature;
    const char* installed;
    bool allowDowngrade;
    InstallOutcome outcome;
    InstallFailureReason reason;
    PackageRejection rejection;
    std::string detail;
  } cases[] = {
      {"the manifest unreachable", unreachable, signer.SignManifest(good), "", false,
       InstallOutcome::kNoPackage, InstallFailureReason::kPackageUnreachable,
       PackageRejection::kNone, ""},
      {"the signature unreachable", good, unreachable, "", false, InstallOutcome::kNoPackage,
       InstallFailureReason::kPackageUnreachable, PackageRejection::kNone, ""},
      {"no manifest beside a package file", ScriptedFetcher::kAbsentText, signer.SignManifest(good),
       "", false, InstallOutcome::kNoPackage, InstallFailureReason::kPackageUnusable,
       PackageRejection::kManifestMissing, ""},
      {"no signature beside a package file", good, ScriptedFetcher::kAbsentText, "", false,
       InstallOutcome::kNoPackage, InstallFailureReason::kPackageUnusable,
       PackageRejection::kSignatureMissing, ""},
      {"a bad signature", good, other.SignManifest(good), "", false, InstallOutcome::kNoPackage,
       InstallFailureReason::kPackageUnusable, PackageRejection::kBadSignature, ""},
      {"a signature of 63 bytes", good, signer.SignManifest(good).substr(1), "", false,
       InstallOutcome::kNoPackage, InstallFailureReason::kPackageUnusable,
       PackageRejection::kMalformedSignature, ""},
      {"signed junk", "junk", signer.SignManifest("junk"), "", false, InstallOutcome::kNoPackage,
       InstallFailureReason::kPackageUnusable, PackageRejection::kMalformedManifest, ""},
      {"a malformed expires", manifest("2024.5", here, "2027-01-04"),
       signer.SignManifest(manifest("2024.5", here, "2027-01-04")), "", false,
       InstallOutcome::kNoPackage, InstallFailureReason::kPackageUnusable,
       PackageRejection::kMalformedManifest, ""},
      {"another product's", TestSigner::ManifestFor("other", "2024.5", bytes),
       signer.SignManifest(TestSigner::ManifestFor("other", "2024.5", bytes)), "", false,
       InstallOutcome::kNoPackage, InstallFailureReason::kPackageUnusable,
       PackageRejection::kOtherProduct, ""},
      {"the other platform's", manifest("2024.5", there), signer.SignManifest(manifest("2024.5", there)),
       "", false, InstallOutcome::kNoPackage, InstallFailureReason::kPackageUnusable,
       PackageRejection::kOtherPlatform, there},
      {"no platform", manifest("2024.5", ""), signer.SignManifest(manifest("2024.5", "")), "", false,
       InstallOutcome::kNoPackage, InstallFailureReason::kPackageUnusable,
       PackageRejection::kNoPlatform, ""},
      {"stale", manifest("2024.5", here, "2027-01-01T00:00:00Z"),
       signer.SignManifest(manifest("2024.5", here, "2027-01-01T00:00:00Z")), "", false,
       InstallOutcome::kNoPackage, InstallFailureReason::kPackageUnusable, PackageRejection::kStale,
       "2027-01-01T00:00:00Z"},
      {"not stale yet", manifest("2024.5", here, "2027-02-01T00:00:00Z"),
       signer.SignManifest(manifest("2024.5", here, "2027-02-01T00:00:00Z")), "", false,
       InstallOutcome::kSucceeded, InstallFailureReason::kPackageUnreachable,
       PackageRejection::kNone, ""},
      // A fresh install is not handed an old release, nor is an old one
      // that is installed called current.
      {"older than the installer, fresh", manifest("2024.4.9"),
       signer.SignManifest(manifest("2024.4.9")), "", false, InstallOutcome::kNoPackage,
       InstallFailureReason::kPackageUnusable, PackageRejection::kBelowFloor, "2024.4.9"},
      {"older than the installer, installed", manifest("2024.4.9"),
       signer.SignManifest(manifest("2024.4.9")), "2024.4.9", false, InstallOutcome::kNoPackage,
       InstallFailureReason::kPackageUnusable, PackageRejection::kBelowFloor, "2024.4.9"},
      {"older than the installer, --allow-downgrade", manifest("2024.4.9"),
       signer.SignManifest(manifest("2024.4.9")), "", true, InstallOutcome::kSucceeded,
       InstallFailureReason::kPackageUnreachable, PackageRejection::kNone, ""},
      // A newer installation is the more telling refusal of the two.
      {"older than the installer and the installed", manifest("2024.4.9"),
       signer.SignManifest(manifest("2024.4.9")), "2024.6", false, InstallOutcome::kNewerInstalled,
       InstallFailureReason::kNewerInstalled, PackageRejection::kNone, ""},
      {"the installer's own version", good, signer.SignManifest(good), "", false,
       InstallOutcome::kSucceeded, InstallFailureReason::kPackageUnreachable,
       PackageRejection::kNone, ""},
      {"not the package it describes", good, "", "", false,
       InstallOutcome::kNoPackage, InstallFailureReason::kPackageUnusable,
       PackageRejection::kWrongPackage, ""},
  };
  for (Case& c : cases) {
    log_.clear();
    sink_.failure_ = {};
    services_.packageKey = signer.PublicKey();
    services_.allowDowngrade = c.allowDowngrade;
    const std::string installed = c.installed;
    services_.steps.installedVersion = [&installed](const InstallContext&) { return installed; };
    services_.steps.installedFilesIntact = [](const std::wstring&) { return true; };
    const bool wrongPackage = c.rejection == PackageRejection::kWrongPackage;
    if (wrongPackage) c.signature = signer.SignManifest(c.manifest);
    ScriptedFetcher fetcher({static_cast<long>(bytes.size() + (wrongPackage ? 1 : 0))},
                            wrongPackage ? bytes + "x" : bytes);
    fetcher.beside[".release"] = {c.manifest, c.manifest};
    fetcher.beside[".release.sig"] = {c.signature, c.signature};
    EXPECT_EQ(Run(fetcher), c.outcome) << c.what;
    if (c.outcome == InstallOutcome::kSucceeded) continue;
    EXPECT_EQ(sink_.failure_.reason, c.reason) << c.what;
    EXPECT_EQ(sink_.failure_.rejection, c.rejection) << c.what;
    EXPECT_EQ(sink_.failure_.detail, c.detail) << c.what;
    if (c.rejection == PackageRejection::kBelowFloor) {
      EXPECT_EQ(sink_.failure_.version, "2024.5") << c.what;
    }
    EXPECT_EQ(fetcher.resolvers.size(), wrongPackage ? 1u : 0u) << c.what << ": the package";
    EXPECT_EQ(log_.front(), "stat:error") << c.what;
    EXPECT_EQ(log_.size(), 2u) << c.what << ": one event, one failure, nothing else";
  }
  services_.allowDowngrade = false;
  services_.steps.installedVersion = nullptr;
  services_.steps.installedFilesIntact = nullptr;
}

// The scale: download 2..50 (nothing before a byte is known), extraction
// 50..94.
TEST(ProgressScaleTest, DownloadAndExtractionValues) {
  // The total comes first, then the bytes received. A negative result means there is no value to
  // show: here the total is unknown, and in the next line nothing has arrived.
  EXPECT_LT(DownloadProgressValue(0, 10), 0);
  EXPECT_LT(DownloadProgressValue(100, 0), 0);
  // One byte of 1000 would be 0.05 on this scale and is raised to 2, the lowest value shown.
  EXPECT_DOUBLE_EQ(DownloadProgressValue(1000, 1), 2);
  // 101 of 200 bytes is 50.5 percent, and the download fills half the bar, hence 25.25.
  EXPECT_DOUBLE_EQ(DownloadProgressValue(200, 101), 25.25);
  EXPECT_DOUBLE_EQ(DownloadProgressValue(100, 100), 50);
  EXPECT_EQ(ExtractionProgressValue(0, 4), 50);
  EXPECT_EQ(ExtractionProgressValue(3, 4), 83);
  // Even with one of 2000 items left, the value does not go past 94, which keeps it below the 96
  // that follows registration.
  EXPECT_EQ(ExtractionProgressValue(1999, 2000), 94);
}

}  // namespace
