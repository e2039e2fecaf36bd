// The install job over the real network client and statistics sender,
// against the loopback package server and statistics endpoint: what the
// program does after "立即安装", without a window. The package host is a
// name only the loopback DNS responder knows, and the program runs in a
// network namespace of its own where the system resolver reaches no name
// server: the package arrives only if the job's fallback attempts take
// their resolver to the real client.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "install/archive/extract_package.h"
#include "install/install_job.h"
#include "install/online/online_job.h"
#include "install/package/package_signature.h"
#include "install/registration/installed_version.h"
#include "net/http_client.h"
#include "product/profile.h"
#include "stats/stat_event.h"
#include "stats/stat_sender.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/path.h"
#include "sys/registry.h"
#include "sys/text.h"
#include "tests/install/test_signer.h"
#include "tests/net/loopback_servers.h"
#include "tests/test_environment.h"

namespace {

struct Sink : InstallReportSink {
  std::vector<double> values;
  int finish = 0, finished = 0, failed = 0;
  InstallFailure failure;
  void ShowProgress(double value) override { values.push_back(value); }
  void ShowFinishPage() override { ++finish; }
  void MarkInstallFinished() override { ++finished; }
  void ShowInstallFailed(const InstallFailure& f) override {
    ++failed;
    failure = f;
  }
};

// How often the loopback DNS responder was asked for the test host.
int TestHostQueries(const LoopbackServers& s) {
  int count = 0;
  for (const std::string& line : ReadLines(s.dnsLog)) count += JsonText(line, "name") == s.testHost;
  return count;
}

// Every statistics line the endpoint has logged so far.
std::vector<std::string> StatLines(const LoopbackServers& s) {
  std::vector<std::string> lines;
  std::ifstream in(s.statLog);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class OnlineJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    servers_ = FindLoopbackServers();
    if (!servers_) GTEST_SKIP() << "started without the loopback servers";
    // Only in a private network may the first attempt ask the system for
    // the test host (elsewhere it would reach the machine's name server).
    // Wine's sockets belong to its server, outside any namespace of ours:
    // the Windows build fetches from 127.0.0.1 instead.
    const char* privateNetwork = std::getenv("INSTALLER_LOOPBACK_PRIVATE_NETWORK");
    privateNetwork_ = privateNetwork && std::string(privateNetwork) == "1";
    http_.emplace(servers_->Settings());
    statEndpoint_.host = "127.0.0.1:" + std::to_string(servers_->httpsPort);
    statEndpoint_.http = servers_->Settings();
    sender_ = std::make_unique<StatSender>(statEndpoint_);
    Control("reset=1");
    context_.installDir = home_.path() + L"Apps" + kPathSeparator + L"TazelTool" + kPathSeparator;
    context_.osBits = 64;
    context_.appId = kProductId;
    context_.pos = "web";
    context_.bdvid = "a17";
    context_.machineId = "0123456789abcdef0123456789abcdef";
    context_.setupName = "tazel_web_a17";
    context_.setupVersion = context_.appVer = "1.0.0.3";
    context_.osName = "test";
  }
  void TearDown() override {
    if (servers_) Control("reset=1");
  }
  // Switches what the package path serves ("package=ok|missing|invalid",
  // "cut=N", ...; see loopback_servers.py).
  void Control(const std::string& query) {
    std::string response;
    ASSERT_EQ(Get("/_control?" + query, response), 200) << response;
  }
  int Get(const std::string& path, std::string& response) {
    HttpClient client;
    client.InitLibCurl();
    return client.Get(servers_->Https(path), response, L"");
  }
  // One number of the server's /_stats.
  long long ServerCount(const std::string& key) {
    std::string response;
    Get("/_stats", response);
    return JsonNumber(response, key);
  }
  // The events the sender still holds reach the endpoint.
  std::vector<std::string> FlushedStatLines() {
    sender_->Shutdown(std::chrono::seconds(10));
    std::vector<std::string> lines = StatLines(*servers_);
    sender_ = std::make_unique<StatSender>(statEndpoint_);
    return lines;
  }
  std::shared_ptr<PartialPackage> NewPartial() {
    return std::make_shared<PartialPackage>(home_.path(), L"TazelTool");
  }
  // The package on the host only the loopback resolver knows.
  std::string TestHostUrl() const {
    return "https://" + servers_->testHost + ":" + std::to_string(servers_->httpsPort) +
           "/dl/tazel/package.zip";
  }
  InstallOutcome Run(Sink& sink, std::shared_ptr<PartialPackage> partial = nullptr,
                     std::shared_ptr<CancelFlag> cancel = nullptr, int resolvers = 3,
                     const std::string& url = "") {
    if (!partial) partial = NewPartial();
    lastPartial_ = partial;
    HttpPackageFetcher http(url.empty() ? servers_->Https("/dl/tazel/package.zip") : url,
                            partial, cancel);
    std::optional<FilePackageFetcher> file;
    if (!packageFile_.empty()) file.emplace(packageFile_);
    PackageFetcher& fetcher = file ? static_cast<PackageFetcher&>(*file) : http;
    EndpointStatReporter stats(*sender_);
    InstallJobServices services;
    services.cancel = cancel;
    services.fetcher = &fetcher;
    services.stats = &stats;
    services.steps = InstallSteps::Real([] { return std::string("2024-05-06 07:08:09 012"); });
    services.steps.launch = [this](const std::wstring& program, const std::wstring& folder) {
      launched_.emplace_back(program, folder);
      return true;
    };
    EXPECT_TRUE(partial->Prepare());
    services.packagePath = partial->packagePath();
    // Fallback attempts go to the loopback DNS responder only.
    services.resolvers.assign(resolvers, "127.0.0.1:" + std::to_string(servers_->dnsPort));
    services.packageKey = packageKey_;
    services.allowDowngrade = allowDowngrade_;
    // The server's releases are numbered from 1 (the profile's own version
    // is far above): the rows of the floor set it themselves.
    services.releaseFloor = releaseFloor_;
    services.log = log_;
    return RunInstallJob(context_, sink, services);
  }

  const LoopbackServers* servers_ = nullptr;
  bool privateNetwork_ = false;
  ScopedTempDir home_;
  InstallContext context_;
  std::vector<std::pair<std::wstring, std::wstring>> launched_;
  std::optional<ScopedHttpSettingsOverride> http_;
  StatEndpoint statEndpoint_;
  std::unique_ptr<StatSender> sender_;
  // The partial package of the latest run, to look into its folder.
  std::shared_ptr<PartialPackage> lastPartial_;
  // The key the runs check the package's signature with (unset: none).
  std::optional<PackagePublicKey> packageKey_;
  // The support log the runs write to (null: none).
  SupportLogRef log_;
  // Set: the package comes from this file instead of the server.
  std::wstring packageFile_;
  bool allowDowngrade_ = false;
  std::string releaseFloor_ = "1.0";
};

TEST_F(OnlineJobTest, InstallsThePackageAndReportsSuccess) {
  if (!std::getenv("INSTALLER_DEMO_PACKAGE")) GTEST_SKIP() << "no demo package";
  Sink sink;
  std::size_t before = StatLines(*servers_).size();
  int queries = TestHostQueries(*servers_);
  // Outside a private network (Wine) the package comes from 127.0.0.1.
  EXPECT_EQ(Run(sink, nullptr, nullptr, 3, privateNetwork_ ? TestHostUrl() : ""),
            InstallOutcome::kSucceeded);
  if (privateNetwork_) {
    EXPECT_GT(TestHostQueries(*servers_), queries) << "the fallback asked the loopback resolver";
  }
  EXPECT_EQ(sink.finish, 1);
  EXPECT_EQ(sink.finished, 1);
  EXPECT_EQ(sink.failed, 0);
  // The download's values, the extraction's from 50, then 96 and 97.
  ASSERT_GE(sink.values.size(), 3u);
  EXPECT_GE(sink.values.front(), 2);
  EXPECT_TRUE(std::is_sorted(sink.values.begin(), sink.values.end()));
  EXPECT_NE(std::find(sink.values.begin(), sink.values.end(), 50.0), sink.values.end());
  EXPECT_EQ(sink.values[sink.values.size() - 2], 96);
  EXPECT_EQ(sink.values.back(), 97);
  EXPECT_TRUE(PathExists(context_.installDir + kMainExe));
  EXPECT_TRUE(PathExists(context_.installDir + kUninstallerExe));
  EXPECT_TRUE(PathExists(context_.installDir + L"main.ini"));
  EXPECT_FALSE(PathExists(lastPartial_->packagePath()));
  EXPECT_EQ(ReadRegistryText(RegistryHive::kCurrentUser,
                             std::string(kUninstallKeyBase) + "TazelTool", "DisplayVersion"),
            kProductVersion);
  ASSERT_EQ(launched_.size(), 1u);
  EXPECT_EQ(launched_[0].first, context_.installDir + kMainExe);

  std::vector<std::string> lines = FlushedStatLines();
  ASSERT_EQ(lines.size(), before + 1);
  EXPECT_NE(lines.back().find("\"node\":\"succeed\""), std::string::npos) << lines.back();
  EXPECT_NE(lines.back().find("\"fathernode\":\"install\""), std::string::npos);
  EXPECT_NE(lines.back().find("\"valid\":\"yes\""), std::string::npos) << lines.back();
  EXPECT_EQ(ServerCount("signature_requests"), 0) << "no key, no signature asked for";
}

// With a key, the release manifest beside the package decides: the version
// registered, whether anything is downloaded, and whether an older release
// may replace a newer one. One installation goes through the rows in turn.
// The manifest of the build for the other platform than this one.
const char* const kOtherPlatformControl = std::string(QueryPlatformName()) == "windows"
                                              ? "release=3.0&platform=linux"
                                              : "release=3.0&platform=windows";

TEST_F(OnlineJobTest, ReleasesKnowTheirVersion) {
  const char* demo = std::getenv("INSTALLER_DEMO_PACKAGE");
  if (!demo) GTEST_SKIP() << "no demo package";
  const char* key = std::getenv("INSTALLER_LOOPBACK_PACKAGE_PUBLIC_KEY");
  ASSERT_NE(key, nullptr);
  const std::optional<PackagePublicKey> serverKey = ParsePackagePublicKey(key);
  ASSERT_TRUE(serverKey.has_value()) << key;
  const std::string entry = std::string(kUninstallKeyBase) + "TazelTool";
  // A package on disk, signed here, for the --package= rows.
  TestSigner signer;
  const std::wstring local = home_.path() + L"offline" + kPathSeparator;
  ASSERT_TRUE(CreateSingleDirectory(local));
  const std::wstring packageFile = local + L"tazel.zip";
  std::optional<std::string> packageBytes = ReadFileBytes(Utf8ToWide(demo));
  ASSERT_TRUE(packageBytes);
  ASSERT_TRUE(WriteFileBytes(packageFile, *packageBytes));

  struct Case {
    const char* what;
    const char* control;  // the server's manifest; empty: the package on disk
    bool signedBeside;    // on disk: a manifest of 4.0.0.0 and its signature beside it
    bool allowDowngrade;
    InstallOutcome outcome;
    long long packageRequests;
    const char* installedAfter;  // DisplayVersion afterwards
    PackageRejection rejection = PackageRejection::kNone;
    const char* floor = "1.0";  // the installer's own version
  } cases[] = {
      {"v1 installs", "release=1.0.0.0", false, false, InstallOutcome::kSucceeded, 1, "1.0.0.0"},
      {"v1 again downloads nothing", "release=1.0.0.0", false, false,
       InstallOutcome::kAlreadyCurrent, 0, "1.0.0.0"},
      {"v2 upgrades", "release=2.0.0.0", false, false, InstallOutcome::kSucceeded, 1, "2.0.0.0"},
      {"v1 again is refused", "release=1.0.0.0", false, false, InstallOutcome::kNewerInstalled, 0,
       "2.0.0.0"},
      {"another product", "release=3.0&release_fault=other_product", false, false,
       InstallOutcome::kNoPackage, 0, "2.0.0.0", PackageRejection::kOtherProduct},
      {"a wrong sha512", "release=3.0&release_fault=sha512", false, false, InstallOutcome::kNoPackage,
       1, "2.0.0.0", PackageRejection::kWrongPackage},
      {"a wrong size", "release=3.0&release_fault=size", false, false, InstallOutcome::kNoPackage, 1,
       "2.0.0.0", PackageRejection::kWrongPackage},
      {"signed by another key", "release=3.0&release_fault=other_key", false, false,
       InstallOutcome::kNoPackage, 0, "2.0.0.0", PackageRejection::kBadSignature},
      {"changed after signing", "release=3.0&release_fault=changed", false, false,
       InstallOutcome::kNoPackage, 0, "2.0.0.0", PackageRejection::kBadSignature},
      {"a .sig of the wrong length", "release=3.0&release_fault=sig_length", false, false,
       InstallOutcome::kNoPackage, 0, "2.0.0.0", PackageRejection::kMalformedSignature},
      {"no manifest", "release=3.0&release_fault=missing", false, false, InstallOutcome::kNoPackage,
       0, "2.0.0.0"},
      {"the other platform's", kOtherPlatformControl, false, false, InstallOutcome::kNoPackage, 0,
       "2.0.0.0", PackageRejection::kOtherPlatform},
      {"no platform line", "release=3.0&platform=none", false, false, InstallOutcome::kNoPackage, 0,
       "2.0.0.0", PackageRejection::kNoPlatform},
      {"expired", "release=3.0&expires=2020-01-01T00:00:00Z", false, false,
       InstallOutcome::kNoPackage, 0, "2.0.0.0", PackageRejection::kStale},
      {"an expires of another form", "release=3.0&expires=2099-01-01", false, false,
       InstallOutcome::kNoPackage, 0, "2.0.0.0", PackageRejection::kMalformedManifest},
      {"older than the installer, newer than the installed", "release=2.5", false, false,
       InstallOutcome::kNoPackage, 0, "2.0.0.0", PackageRejection::kBelowFloor, "3.0"},
      {"v1 with --allow-downgrade", "release=1.0.0.0&expires=2099-01-01T00:00:00Z", false, true,
       InstallOutcome::kSucceeded, 1, "1.0.0.0"},
      {"--package= without its manifest", "", false, false, InstallOutcome::kNoPackage, 0,
       "1.0.0.0", PackageRejection::kManifestMissing},
      {"--package= with its manifest", "", true, false, InstallOutcome::kSucceeded, 0, "4.0.0.0"},
  };
  for (const Case& c : cases) {
    // Manifests without the entries line: each release here is the same
    // package, which an upgrade by the changes alone would not fetch at
    // all (differential_upgrade_test.cpp has those).
    Control(std::string("reset=1&entries=0&product=") + kProductId + (*c.control ? "&" : "") +
            c.control);
    packageKey_ = *c.control ? serverKey : std::optional<PackagePublicKey>(signer.PublicKey());
    packageFile_ = *c.control ? std::wstring() : packageFile;
    allowDowngrade_ = c.allowDowngrade;
    releaseFloor_ = c.floor;
    RemoveFile(packageFile + L".release");
    RemoveFile(packageFile + L".release.sig");
    if (c.signedBeside) {
      const std::string manifest = TestSigner::ManifestFor(kProductId, "4.0.0.0", *packageBytes);
      ASSERT_TRUE(WriteFileBytes(packageFile + L".release", manifest));
      ASSERT_TRUE(WriteFileBytes(packageFile + L".release.sig", signer.SignManifest(manifest)));
    }
    Sink sink;
    std::size_t before = StatLines(*servers_).size();
    launched_.clear();
    EXPECT_EQ(Run(sink), c.outcome) << c.what;
    EXPECT_EQ(ServerCount("package_requests"), c.packageRequests) << c.what;
    // A missing manifest is asked for on every route: plain, then three resolvers.
    const bool missing = std::string(c.control).find("fault=missing") != std::string::npos;
    EXPECT_EQ(ServerCount("release_requests"), !*c.control ? 0 : missing ? 4 : 1) << c.what;
    EXPECT_EQ(ReadRegistryText(RegistryHive::kCurrentUser, entry, "DisplayVersion"),
              c.installedAfter)
        << c.what;
    EXPECT_TRUE(InstalledFilesIntact(context_.installDir)) << c.what;
    // The package folder's placeholder at most: nothing downloaded is kept.
    EXPECT_LE(QueryFileSize(lastPartial_->packagePath()), 0) << c.what;
    EXPECT_TRUE(PathExists(packageFile)) << c.what << ": the user's file stays";
    std::vector<std::string> lines = FlushedStatLines();
    ASSERT_EQ(lines.size(), before + 1) << c.what;
    const bool succeeded =
        c.outcome == InstallOutcome::kSucceeded || c.outcome == InstallOutcome::kAlreadyCurrent;
    EXPECT_NE(lines.back().find(succeeded ? "\"node\":\"succeed\"" : "\"node\":\"error\""),
              std::string::npos)
        << c.what << ": " << lines.back();
    EXPECT_EQ(sink.finish, succeeded ? 1 : 0) << c.what;
    EXPECT_EQ(launched_.size(), succeeded ? 1u : 0u) << c.what;
    if (!succeeded) {
      // What could not be fetched is unreachable, as the package would be.
      EXPECT_EQ(sink.failure.reason, c.outcome == InstallOutcome::kNewerInstalled
                                         ? InstallFailureReason::kNewerInstalled
                                     : missing ? InstallFailureReason::kPackageUnreachable
                                               : InstallFailureReason::kPackageUnusable)
          << c.what;
      EXPECT_EQ(sink.failure.rejection, c.rejection) << c.what;
    }
  }
  EXPECT_EQ(ServerCount("signature_requests"), 0) << "the last rows asked the server nothing";
}

// A damaged installed file turns the same version into a repair.
TEST_F(OnlineJobTest, TheSameVersionWithAChangedFileIsRepaired) {
  if (!std::getenv("INSTALLER_DEMO_PACKAGE")) GTEST_SKIP() << "no demo package";
  packageKey_ = ParsePackagePublicKey(std::getenv("INSTALLER_LOOPBACK_PACKAGE_PUBLIC_KEY"));
  ASSERT_TRUE(packageKey_.has_value());
  Control(std::string("reset=1&release=1.0&product=") + kProductId);
  Sink first;
  ASSERT_EQ(Run(first), InstallOutcome::kSucceeded);
  std::optional<std::string> program = ReadFileBytes(context_.installDir + kMainExe);
  ASSERT_TRUE(program && !program->empty());
  std::string damaged = *program;
  damaged[damaged.size() / 2] ^= 0x20;  // the same size, another CRC
  ASSERT_TRUE(WriteFileBytes(context_.installDir + kMainExe, damaged));
  EXPECT_FALSE(InstalledFilesIntact(context_.installDir));
  Sink again;
  EXPECT_EQ(Run(again), InstallOutcome::kSucceeded);
  EXPECT_EQ(ServerCount("package_requests"), 2);
  EXPECT_EQ(ReadFileBytes(context_.installDir + kMainExe), program);
}

// Behind a proxy that refuses the tunnel, the first attempt fails at the
// proxy and the resolver attempts after it go direct.
TEST_F(OnlineJobTest, RefusingProxyFallsBackToDirectResolverAttempts) {
  if (!std::getenv("INSTALLER_DEMO_PACKAGE")) GTEST_SKIP() << "no demo package";
  ScopedEnv proxy("https_proxy", "http://127.0.0.1:" + std::to_string(servers_->proxyRefusePort));
  ScopedEnv statistics_direct("no_proxy", "127.0.0.1");
  std::size_t before = ReadLines(servers_->proxyLog).size();
  Sink sink;
  EXPECT_EQ(Run(sink, nullptr, nullptr, 3, TestHostUrl()), InstallOutcome::kSucceeded);
  std::vector<std::string> requests = ReadLines(servers_->proxyLog);
  ASSERT_EQ(requests.size(), before + 1);
  EXPECT_NE(requests.back().find("\"status\":403"), std::string::npos) << requests.back();
  EXPECT_EQ(JsonText(requests.back(), "target"),
            servers_->testHost + ":" + std::to_string(servers_->httpsPort));
}

// A proxy wanting credentials that no setting gives, on a network whose
// only way out is that proxy: a failure of its own, not "the network".
TEST_F(OnlineJobTest, ProxyWantingCredentialsIsItsOwnFailure) {
  ScopedEnv proxy("https_proxy", "http://127.0.0.1:" + std::to_string(servers_->proxyBasicPort));
  ScopedEnv statistics_direct("no_proxy", "127.0.0.1");
  Sink sink;
  EXPECT_EQ(Run(sink, nullptr, nullptr, 2,
                "https://" + servers_->proxyHost + ":" + std::to_string(servers_->httpsPort) +
                    "/dl/tazel/package.zip"),
            InstallOutcome::kNoPackage);
  EXPECT_EQ(sink.failed, 1);
  EXPECT_EQ(sink.failure.reason, InstallFailureReason::kProxyAuthRequired);
}

TEST_F(OnlineJobTest, FailuresEndInOneErrorEvent) {
  for (const char* mode : {"missing", "invalid"}) {
    Control(std::string("package=") + mode);
    Sink sink;
    std::size_t before = StatLines(*servers_).size();
    InstallOutcome outcome = Run(sink);
    EXPECT_NE(outcome, InstallOutcome::kSucceeded) << mode;
    EXPECT_EQ(sink.failed, 1) << mode;
    EXPECT_EQ(sink.finish + sink.finished, 0) << mode;
    EXPECT_TRUE(launched_.empty()) << mode;
    EXPECT_FALSE(PathExists(context_.installDir + L"main.ini")) << mode;
    EXPECT_FALSE(PathExists(lastPartial_->packagePath())) << mode;
    EXPECT_EQ(sink.failure.reason, std::string(mode) == "missing"
                                       ? InstallFailureReason::kPackageUnreachable
                                       : InstallFailureReason::kPackageUnusable);
    std::vector<std::string> lines = FlushedStatLines();
    ASSERT_EQ(lines.size(), before + 1) << mode;
    EXPECT_NE(lines.back().find("\"node\":\"error\""), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find("\"valid\":\"yes\""), std::string::npos) << lines.back();
  }
}

TEST_F(OnlineJobTest, ABrokenLinkResumesEveryAttemptAndEveryRetry) {
  const char* demo = std::getenv("INSTALLER_DEMO_PACKAGE");
  if (!demo) GTEST_SKIP() << "no demo package";
  const long long size = QueryFileSize(Utf8ToWide(demo));
  ASSERT_GT(size, 3000);
  // Every response breaks after a third of the package.
  Control("cut=" + std::to_string(size / 3 + 1));

  // Within one job the attempts resume each other: one plain and two
  // resolver attempts fetch the package once.
  Sink sink;
  EXPECT_EQ(Run(sink), InstallOutcome::kSucceeded);
  EXPECT_EQ(ServerCount("package_bytes"), size);
  EXPECT_EQ(ServerCount("package_requests"), 3);

  // Jobs of one window share the partial package: a run with a single
  // attempt fails, and the next run (the retry) goes on from there.
  Control("reset=1&cut=" + std::to_string(size / 2 + 1));
  auto partial = NewPartial();
  Sink first, second;
  EXPECT_EQ(Run(first, partial, nullptr, 0), InstallOutcome::kNoPackage);
  EXPECT_EQ(first.failure.reason, InstallFailureReason::kPackageUnreachable);
  EXPECT_EQ(partial->resume().received, size / 2 + 1);
  EXPECT_EQ(QueryFileSize(partial->partPath()), size / 2 + 1);
  EXPECT_FALSE(PathExists(partial->packagePath()));  // a partial file is never the package
  EXPECT_EQ(Run(second, partial, nullptr, 0), InstallOutcome::kSucceeded);
  EXPECT_EQ(ServerCount("package_bytes"), size);
  EXPECT_FALSE(PathExists(partial->partPath()));
  // The partial file and its folder go with their last owner.
  Control("reset=1&cut=100&package=ok");
  Sink third;
  EXPECT_EQ(Run(third, partial, nullptr, 0), InstallOutcome::kNoPackage);
  std::wstring part = partial->partPath();
  EXPECT_TRUE(PathExists(part));
  partial.reset();
  lastPartial_.reset();
  EXPECT_FALSE(PathExists(part));
}

// A package longer than the first part comes over several connections,
// every range broken after a random number of bytes: each broken piece
// goes on where it broke, so every byte is sent once (but for what the
// first connection had under way past its part when it was closed), and
// the stream that follows the whole part installs the package.
TEST_F(OnlineJobTest, ALongPackageComesInRangesAndEachByteOnce) {
  const char* demo = std::getenv("INSTALLER_DEMO_PACKAGE");
  if (!demo) GTEST_SKIP() << "no demo package";
  const long long size = QueryFileSize(Utf8ToWide(demo));
  HttpSettings settings = servers_->Settings();
  settings.rangeThreshold = 128 * 1024;
  settings.rangeSplitSeconds = 0;
  ASSERT_GT(size, 4 * settings.rangeThreshold);
  http_.reset();
  http_.emplace(settings);
  const long long cutMost = 150000;
  Control("range_cut=" + std::to_string(cutMost));
  Sink sink;
  EXPECT_EQ(Run(sink), InstallOutcome::kSucceeded);
  // The server counts each answer's bytes as it writes them: the first
  // one's may run on to its random cut.
  EXPECT_GE(ServerCount("package_bytes"), size);
  EXPECT_LE(ServerCount("package_bytes"), size + cutMost - settings.rangeThreshold);
  EXPECT_GT(ServerCount("package_requests"), size / 150000);
  EXPECT_TRUE(InstalledFilesIntact(context_.installDir));
  EXPECT_FALSE(PathExists(lastPartial_->partPath()));
}

// A package that arrives slowly, in pieces, is extracted while it comes:
// most of it is handled before its last byte, and what is installed is
// the package byte for byte.
TEST_F(OnlineJobTest, ASlowPackageIsExtractedWhileItArrives) {
  const char* demo = std::getenv("INSTALLER_DEMO_PACKAGE");
  if (!demo) GTEST_SKIP() << "no demo package";
  Control("package=slow&pieces=8&delay=150");
  const std::wstring logPath = home_.path() + L"support.log";
  log_ = SupportLog::Open(logPath);
  Sink sink;
  EXPECT_EQ(Run(sink), InstallOutcome::kSucceeded);
  log_.reset();
  const std::string log = ReadFileBytes(logPath).value_or("");
  const std::size_t at = log.find("streaming: extracted, ");
  ASSERT_NE(at, std::string::npos) << log;
  long long early = 0, length = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + at, "streaming: extracted, %lld of %lld", &early, &length), 2);
  EXPECT_EQ(length, QueryFileSize(Utf8ToWide(demo)));
  EXPECT_GE(early, length / 2) << "the stream kept up with the pieces";

  ScopedTempDir reference;
  const ExtractResult expected = ExtractPackage(Utf8ToWide(demo), reference.path(), {});
  ASSERT_TRUE(expected.Succeeded());
  ASSERT_FALSE(expected.written.files.empty());
  for (const InstalledFile& file : expected.written.files) {
    std::wstring rel = file.path;
    std::replace(rel.begin(), rel.end(), L'/', kPathSeparatorChar);
    EXPECT_EQ(ReadFileBytes(context_.installDir + rel), ReadFileBytes(reference.path() + rel))
        << WideToUtf8(file.path);
  }
  EXPECT_TRUE(ListFolder(home_.path() + L"Apps").size() == 1) << "no staging folder left";
}

TEST_F(OnlineJobTest, AQuitStopsTheTransferAtOnceAndLeavesNothing) {
  // Twenty pieces a quarter of a second apart: five seconds of download.
  Control("package=slow&pieces=20&delay=250");
  auto cancel = std::make_shared<CancelFlag>();
  std::thread quit([cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    cancel->Cancel();
  });
  Sink sink;
  const auto started = std::chrono::steady_clock::now();
  std::size_t before = StatLines(*servers_).size();
  EXPECT_EQ(Run(sink, nullptr, cancel), InstallOutcome::kCancelled);
  const auto took = std::chrono::steady_clock::now() - started;
  quit.join();
  EXPECT_LT(took, std::chrono::milliseconds(2500));
  EXPECT_EQ(ServerCount("package_requests"), 1);  // no further attempt
  EXPECT_EQ(sink.failed + sink.finish + sink.finished, 0);
  // Nothing past the download: no extraction value.
  EXPECT_TRUE(std::all_of(sink.values.begin(), sink.values.end(), [](double v) { return v < 50; }));
  EXPECT_TRUE(launched_.empty());
  EXPECT_FALSE(PathExists(lastPartial_->packagePath()));
  EXPECT_FALSE(PathExists(lastPartial_->partPath()));
  EXPECT_FALSE(PathExists(context_.installDir + L"main.ini"));
  EXPECT_EQ(FlushedStatLines().size(), before);  // no event
}

}  // namespace
