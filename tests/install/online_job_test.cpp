// The install job over the real network client and statistics sender,
// against the loopback package server and statistics endpoint: what the
// program does after "立即安装", without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/profile.h"
#include "install/install_job.h"
#include "install/online_job.h"
#include "net/http_client.h"
#include "net/stat_event.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/registry.h"
#include "sys/text.h"
#include "tests/net/loopback_servers.h"
#include "tests/test_environment.h"

namespace {

struct Sink : InstallReportSink {
  std::vector<double> values;
  int finish = 0, finished = 0, failed = 0;
  void ShowProgress(double value) override { values.push_back(value); }
  void ShowFinishPage() override { ++finish; }
  void MarkInstallFinished() override { ++finished; }
  void ShowInstallFailed() override { ++failed; }
};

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
    http_.emplace(servers_->Settings());
    StatEndpoint endpoint;
    endpoint.host = "127.0.0.1:" + std::to_string(servers_->httpsPort);
    endpoint.http = servers_->Settings();
    stats_.emplace(endpoint);
    Control("ok");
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
  // Switches what the package path serves: ok, missing or invalid.
  void Control(const std::string& mode) {
    HttpClient client;
    client.InitLibCurl();
    std::string response;
    ASSERT_EQ(client.Get(servers_->Https("/_control?package=" + mode), response, L""), 200);
  }
  InstallOutcome Run(Sink& sink, const std::string& url = "") {
    HttpPackageFetcher fetcher(url.empty() ? servers_->Https("/dl/tazel/package.zip") : url);
    EndpointStatReporter stats;
    InstallServices services;
    services.fetcher = &fetcher;
    services.stats = &stats;
    services.steps = InstallSteps::Real([] { return std::string("2024-05-06 07:08:09 012"); });
    services.steps.launch = [this](const std::wstring& program, const std::wstring& folder) {
      launched_.emplace_back(program, folder);
    };
    services.packagePath = home_.path() + L"TazelTool.zip";
    // Fallback attempts go to the loopback DNS responder only.
    services.resolvers.assign(3, "127.0.0.1:" + std::to_string(servers_->dnsPort));
    return RunInstallJob(context_, sink, services);
  }

  const LoopbackServers* servers_ = nullptr;
  ScopedTempDir home_;
  InstallContext context_;
  std::vector<std::pair<std::wstring, std::wstring>> launched_;
  std::optional<ScopedHttpSettingsOverride> http_;
  std::optional<ScopedStatEndpointOverride> stats_;
};

TEST_F(OnlineJobTest, InstallsThePackageAndReportsSuccess) {
  if (!std::getenv("INSTALLER_DEMO_PACKAGE")) GTEST_SKIP() << "no demo package";
  Sink sink;
  std::size_t before = StatLines(*servers_).size();
  EXPECT_EQ(Run(sink), InstallOutcome::kSucceeded);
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
  EXPECT_FALSE(PathExists(home_.path() + L"TazelTool.zip"));
  EXPECT_EQ(ReadRegistryText(RegistryHive::kCurrentUser,
                             std::string(kUninstallKeyBase) + "TazelTool", "DisplayVersion"),
            kProductVersion);
  ASSERT_EQ(launched_.size(), 1u);
  EXPECT_EQ(launched_[0].first, context_.installDir + kMainExe);

  std::vector<std::string> lines = StatLines(*servers_);
  ASSERT_EQ(lines.size(), before + 1);
  EXPECT_NE(lines.back().find("\"node\":\"succeed\""), std::string::npos) << lines.back();
  EXPECT_NE(lines.back().find("\"fathernode\":\"install\""), std::string::npos);
  EXPECT_NE(lines.back().find("\"valid\":\"yes\""), std::string::npos) << lines.back();
}

// Behind a proxy that refuses the tunnel, the first attempt fails at the
// proxy and the resolver attempts after it go direct.
TEST_F(OnlineJobTest, RefusingProxyFallsBackToDirectResolverAttempts) {
  if (!std::getenv("INSTALLER_DEMO_PACKAGE")) GTEST_SKIP() << "no demo package";
  ScopedEnv proxy("https_proxy", "http://127.0.0.1:" + std::to_string(servers_->proxyRefusePort));
  ScopedEnv statistics_direct("no_proxy", "127.0.0.1");
  std::size_t before = ReadLines(servers_->proxyLog).size();
  Sink sink;
  EXPECT_EQ(Run(sink, "https://" + servers_->testHost + ":" +
                          std::to_string(servers_->httpsPort) + "/dl/tazel/package.zip"),
            InstallOutcome::kSucceeded);
  std::vector<std::string> requests = ReadLines(servers_->proxyLog);
  ASSERT_EQ(requests.size(), before + 1);
  EXPECT_NE(requests.back().find("\"status\":403"), std::string::npos) << requests.back();
  EXPECT_EQ(JsonText(requests.back(), "target"),
            servers_->testHost + ":" + std::to_string(servers_->httpsPort));
}

TEST_F(OnlineJobTest, FailuresEndInOneErrorEvent) {
  for (const char* mode : {"missing", "invalid"}) {
    Control(mode);
    Sink sink;
    std::size_t before = StatLines(*servers_).size();
    InstallOutcome outcome = Run(sink);
    EXPECT_NE(outcome, InstallOutcome::kSucceeded) << mode;
    EXPECT_EQ(sink.failed, 1) << mode;
    EXPECT_EQ(sink.finish + sink.finished, 0) << mode;
    EXPECT_TRUE(launched_.empty()) << mode;
    EXPECT_FALSE(PathExists(context_.installDir + L"main.ini")) << mode;
    EXPECT_FALSE(PathExists(home_.path() + L"TazelTool.zip")) << mode;
    std::vector<std::string> lines = StatLines(*servers_);
    ASSERT_EQ(lines.size(), before + 1) << mode;
    EXPECT_NE(lines.back().find("\"node\":\"error\""), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find("\"valid\":\"yes\""), std::string::npos) << lines.back();
  }
}

}  // namespace
