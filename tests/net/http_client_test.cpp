// The HTTP client against the loopback servers: short requests (Get), and
// downloads with their outcomes, stall rule, resumption, progress and
// cancel; and the Host line it sends.
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "sys/cancel_flag.h"
#include "sys/files.h"
#include "sys/text.h"
#include "tests/net/loopback_servers.h"
#include "tests/test_environment.h"

namespace {

using Clock = std::chrono::steady_clock;

// The package server's body: byte i is i % 251.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

struct ProgressLog {
  int calls = 0;
  int64_t lastTotal = 0;
  int64_t lastReceived = 0;
  int stopAfter = -1;  // return false on this call (0-based); -1: never
};

bool RecordProgress(ProgressLog* log, int64_t total, int64_t received, double speed) {
  EXPECT_GE(speed, 0.0);
  log->lastTotal = total;
  log->lastReceived = received;
  return log->stopAfter != log->calls++;
}

class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    servers_ = FindLoopbackServers();
    if (!servers_) GTEST_SKIP() << "started without the loopback servers";
  }
  std::string Package(const std::string& query) const {
    return servers_->Https("/dl/tazel/package.zip" + query);
  }
  bool Fetch(const std::string& url, ProgressLog* log = nullptr,
             const std::string& resolver = "") {
    HttpClient client(servers_->Settings());
    DownloadProgress progress;
    if (log) {
      progress = [log](int64_t total, int64_t received, double speed) {
        return RecordProgress(log, total, received, speed);
      };
    }
    return client.Download(url.c_str(), resolver, target_, progress);
  }

  const LoopbackServers* servers_ = nullptr;
  ScopedTempDir temp_;
  std::wstring target_ = temp_.path() + L"TazelTool.zip";
};

TEST_F(Download, OutcomesOfServerRepliesAndFaults) {
  struct Case {
    std::string query;
    bool ok;
    long size;  // expected file size when ok
  };
  const Case cases[] = {
      {"", true, 4096},
      {"?size=511", true, 511},
      {"?size=512", true, 512},
      {"?size=513", true, 513},
      {"?size=0", true, 0},
      {"?chunked=1&size=5003", true, 5003},
      {"?redirect=3&size=700", true, 700},
      {"?slow=1&size=4000&pieces=6&delay=300", true, 4000},
      // 304 at the end of the redirects counts as fetched (an empty file).
      {"?redirect=2&status=304", true, 0},
      {"?status=404", false, 0},
      {"?status=500", false, 0},
      {"?redirect=2&status=404", false, 0},
      {"?loop=1", false, 0},
      {"?to_http=1", false, 0},
      {"?short=1&size=10000", false, 0},
  };
  for (const Case& c : cases) {
    auto started = Clock::now();
    EXPECT_EQ(Fetch(Package(c.query)), c.ok) << c.query;
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(15)) << c.query;
    if (c.ok) {
      EXPECT_EQ(ReadFileBytes(target_), Pattern(c.size)) << c.query;
    } else {
      EXPECT_FALSE(PathExists(target_)) << c.query;
    }
  }
}

TEST_F(Download, UntrustedOrMisnamedCertificatesAndDeadPortsLeaveNoFile) {
  for (int port : {servers_->untrustedPort, servers_->wrongHostPort, servers_->httpPort}) {
    std::string url = "https://127.0.0.1:" + std::to_string(port) + "/dl/tazel/package.zip";
    EXPECT_FALSE(Fetch(url)) << url;
    EXPECT_FALSE(PathExists(target_)) << url;
  }
  // The test host name is on the certificate, but only the loopback DNS
  // responder knows it: the system resolver cannot find it. Asked only in a
  // network of the test's own, so that no query leaves the machine.
  const char* privateNetwork = std::getenv("INSTALLER_LOOPBACK_PRIVATE_NETWORK");
  if (privateNetwork && std::string(privateNetwork) == "1") {
    std::string unknown = "https://" + servers_->testHost + ":" +
                          std::to_string(servers_->httpsPort) + "/dl/tazel/package.zip";
    EXPECT_FALSE(Fetch(unknown));
  }
}

// The stall rule as the installer runs it, its limit scaled down through
// the one setting (2 s in the test settings, at the production floor of
// 1 KB/s): a transfer is abandoned once the last limit brought less than the
// floor, however long it has been running, and not before. A slow but
// steady download outlasting the limit three times over must arrive whole;
// a drip that would finish is abandoned all the same.
TEST_F(Download, StallAndDripAreCountedOverTheLastWindow) {
  using std::chrono::seconds;
  const seconds limit(servers_->Settings().downloadStallTimeout);
  ASSERT_GT(limit, seconds(0));
  struct Case {
    std::string query;
    bool ok;
    Clock::duration atLeast, below;
  };
  const Case cases[] = {
      // 16 pieces 400 ms apart: 6 s, about 26 KB/s, never silent for 2 s.
      {"?slow=1&size=160000&pieces=16&delay=400", true, 3 * limit, 3 * limit + seconds(8)},
      // Half the body, then silence.
      {"?stall=1&size=100000", false, limit, limit + seconds(8)},
      // 200 B/s, which would have finished in 5 s.
      {"?slow=1&size=1000&pieces=20&delay=250", false, limit, limit + seconds(8)},
  };
  for (const Case& c : cases) {
    auto started = Clock::now();
    EXPECT_EQ(Fetch(Package(c.query)), c.ok) << c.query;
    auto ms = [](Clock::duration d) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    };
    auto took = ms(Clock::now() - started);
    EXPECT_GE(took, ms(c.atLeast)) << c.query;
    EXPECT_LT(took, ms(c.below)) << c.query;
    if (c.ok) {
      EXPECT_EQ(QueryFileSize(target_), 160000) << c.query;
    } else {
      EXPECT_FALSE(PathExists(target_)) << c.query;
    }
  }
}

TEST_F(Download, TargetAlwaysStartsEmptyAndMissingFoldersAreMade) {
  ASSERT_TRUE(WriteFileBytes(target_, std::string(9000, 'j')));
  EXPECT_TRUE(Fetch(Package("?size=100")));
  EXPECT_EQ(ReadFileBytes(target_), Pattern(100));

  ASSERT_TRUE(WriteFileBytes(target_, "stale"));
  EXPECT_FALSE(Fetch(""));
  EXPECT_FALSE(PathExists(target_));  // deleted even though nothing was fetched
  HttpClient client(servers_->Settings());
  EXPECT_FALSE(client.Download(nullptr, "", target_, {}));

  target_ = temp_.path() + L"one/two/three/package.zip";
  EXPECT_TRUE(Fetch(Package("?size=10")));
  EXPECT_EQ(QueryFileSize(target_), 10);
}

TEST_F(Download, BareFileNameLandsInTheCurrentFolder) {
  namespace fs = std::filesystem;
  fs::path previous = fs::current_path();
  fs::current_path(fs::u8path(WideToUtf8(temp_.path())));
  target_ = L"bare-name.zip";
  bool fetched = Fetch(Package("?size=20"));
  fs::current_path(previous);
  EXPECT_TRUE(fetched);
  EXPECT_EQ(QueryFileSize(temp_.path() + L"bare-name.zip"), 20);
}

TEST_F(Download, ProgressIsReportedAndCanStopTheTransfer) {
  ProgressLog log;
  ASSERT_TRUE(Fetch(Package("?size=300000"), &log));
  EXPECT_GT(log.calls, 0);
  EXPECT_EQ(log.lastTotal, 300000);
  EXPECT_EQ(log.lastReceived, 300000);

  ProgressLog refuse;
  refuse.stopAfter = 0;
  EXPECT_FALSE(Fetch(Package("?size=300000"), &refuse));
  EXPECT_EQ(refuse.calls, 1);
  EXPECT_FALSE(PathExists(target_));
}

// Resumable downloads: three calls of one transfer broken after 1000 bytes
// of a 2500-byte body, under the server's validator and range behaviour.
TEST_F(Download, ABrokenTransferResumesOnlyWhatIsProvablyTheSameBody) {
  struct Case {
    const char* what;
    std::string query;
    // What the target holds after each call (-1: deleted), and whether the
    // third call completes.
    std::vector<long> held;
    bool complete;
  } cases[] = {
      {"strong ETag", "&etag=a", {1000, 2000, 2500}, true},
      {"Last-Modified", "&date=1", {1000, 2000, 2500}, true},
      // A weak ETag cannot vouch for bytes: the date does.
      {"weak ETag and a date", "&etag=W/x&date=1", {1000, 2000, 2500}, true},
      {"no validator: nothing is kept", "", {-1, -1, -1}, false},
      // If-Range no longer matches, so every call starts from byte 0.
      {"changed ETag", "&etag=change", {1000, 1000, 1000}, false},
      {"ranges ignored", "&etag=a&ranges=0", {1000, 1000, 1000}, false},
  };
  for (const Case& c : cases) {
    RemoveFile(target_);
    DownloadResume resume;
    HttpClient client(servers_->Settings());
    const std::string url = Package("?size=2500&cut=1000" + c.query);
    DownloadStatus status = DownloadStatus::kNetworkError;
    for (int call = 0; call < 3; ++call) {
      ProgressLog log;
      status = client.DownloadResumable(
          url.c_str(), "", target_,
          [&log](int64_t total, int64_t received, double speed) {
            return RecordProgress(&log, total, received, speed);
          },
          resume);
      EXPECT_EQ(QueryFileSize(target_), c.held[call]) << c.what << " call " << call;
      if (c.held[call] > 0) {
        EXPECT_EQ(ReadFileBytes(target_), Pattern(c.held[call])) << c.what;
        EXPECT_EQ(resume.received, c.held[call]) << c.what;
        // The window sees the counts of the whole body.
        EXPECT_EQ(log.lastTotal, 2500) << c.what << " call " << call;
        EXPECT_EQ(log.lastReceived, c.held[call]) << c.what << " call " << call;
      }
    }
    EXPECT_EQ(status == DownloadStatus::kComplete, c.complete) << c.what;
  }

  // A changed body is fetched whole; a faulty server that answers 206 for
  // a changed body (ignoring If-Range) does not get its bytes glued to the
  // ones kept: the call fails, keeps nothing, and the next starts over.
  ASSERT_TRUE(WriteFileBytes(target_, Pattern(1000)));
  DownloadResume stale{1000, 2500, "\"old\""};
  HttpClient client(servers_->Settings());
  const std::string changed = Package("?size=2500&etag=new");
  EXPECT_EQ(client.DownloadResumable(changed.c_str(), "", target_, {}, stale),
            DownloadStatus::kComplete);
  EXPECT_EQ(ReadFileBytes(target_), Pattern(2500));
  ASSERT_TRUE(WriteFileBytes(target_, Pattern(1000)));
  stale = DownloadResume{1000, 2500, "\"old\""};
  const std::string faulty = Package("?size=2500&etag=new&ifrange=0");
  EXPECT_EQ(client.DownloadResumable(faulty.c_str(), "", target_, {}, stale),
            DownloadStatus::kNetworkError);
  EXPECT_FALSE(PathExists(target_));
  EXPECT_FALSE(stale.CanResume());
  EXPECT_EQ(client.DownloadResumable(faulty.c_str(), "", target_, {}, stale),
            DownloadStatus::kComplete);
  EXPECT_EQ(ReadFileBytes(target_), Pattern(2500));
  // A resume past the end is answered 416 with "bytes */N". A target that
  // holds exactly N bytes (a transfer that broke after its last byte) is
  // the whole body, kept as it is; any other is dropped and the body
  // fetched once from byte 0.
  struct Unsatisfiable {
    const char* what;
    std::size_t held;
    std::string after;
  } rows[] = {
      {"all bytes held", 2500, std::string(2500, 'x')},
      {"more bytes held than the body has", 3000, Pattern(2500)},
  };
  for (const Unsatisfiable& row : rows) {
    ASSERT_TRUE(WriteFileBytes(target_, std::string(row.held, 'x')));
    DownloadResume held{static_cast<std::int64_t>(row.held), -1, "\"a\""};
    const std::string url = Package("?size=2500&etag=a");
    EXPECT_EQ(client.DownloadResumable(url.c_str(), "", target_, {}, held),
              DownloadStatus::kComplete)
        << row.what;
    EXPECT_EQ(ReadFileBytes(target_), row.after) << row.what;
    EXPECT_EQ(held.received, 2500) << row.what;
    EXPECT_EQ(held.total, 2500) << row.what;
  }
  // A file that does not hold what the state says is not resumed.
  ASSERT_TRUE(WriteFileBytes(target_, "junk"));
  DownloadResume wrong{1000, 2500, "\"a\""};
  const std::string same = Package("?size=2500&etag=a");
  EXPECT_EQ(client.DownloadResumable(same.c_str(), "", target_, {}, wrong),
            DownloadStatus::kComplete);
  EXPECT_EQ(ReadFileBytes(target_), Pattern(2500));
}

TEST_F(Download, FailuresSayWhatFailed) {
  HttpClient client(servers_->Settings());
  DownloadResume resume;
  std::string url = Package("?status=404");
  EXPECT_EQ(client.DownloadResumable(url.c_str(), "", target_, {}, resume),
            DownloadStatus::kNetworkError);
  // The target's folder cannot exist: a file is in its way.
  ASSERT_TRUE(WriteFileBytes(temp_.path() + L"file", "x"));
  std::wstring blocked = temp_.path() + L"file" + target_.substr(temp_.path().size() - 1);
  url = Package("?size=100");
  EXPECT_EQ(client.DownloadResumable(url.c_str(), "", blocked, {}, resume),
            DownloadStatus::kWriteError);
  EXPECT_EQ(resume.received, 0);
}

TEST_F(Download, ACancelFlagStopsEvenASilentTransferWithinAboutASecond) {
  CancelFlag cancel;
  HttpClient client(servers_->Settings());
  client.SetCancelFlag(&cancel);
  std::thread quit([&cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel.Cancel();
  });
  DownloadResume resume;
  auto started = Clock::now();
  // Half the body, then silence.
  const std::string url = Package("?stall=1&size=100000");
  EXPECT_EQ(client.DownloadResumable(url.c_str(), "", target_, {}, resume),
            DownloadStatus::kCancelled);
  quit.join();
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(1800));
}

TEST(HostLine, KeepsPortAndUserPartAndStripsOnlyOuterSpaces) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://host:8443/a/b", "Host: host:8443"},
      {" https://host/x ", "Host: host"},
      {"http://user@host", "Host: user@host"},
      {"http://host?q=1", "Host: host?q=1"},
      {"host/x", ""},
      {"", ""},
  };
  for (const auto& [url, line] : cases) EXPECT_EQ(HostLineFor(url), line) << url;
}

TEST(HttpGet, WithoutTransferHandleOrUrl) {
  HttpClient client{HttpSettings{}};
  std::string response = "untouched";
  EXPECT_EQ(client.Get("", response, L""), 0);
  EXPECT_EQ(response, "untouched");
  EXPECT_EQ(client.Get("http://127.0.0.1:1/", response, L""), 48);
  EXPECT_EQ(response, "InitLibCurl is not invoked");
}

TEST(HttpGet, AnswersAndFailures) {
  REQUIRE_LOOPBACK_SERVERS(servers);
  struct Case {
    std::string url;
    int status;
    std::string response;  // exact, or a prefix when `prefix` is set
    bool prefix;
  };
  const Case cases[] = {
      {servers->Https("/bytes?hex=616263"), 200, "abc", false},
      // Error pages are answers: status and body come back.
      {servers->Https("/x?status=404"), 404, "error page 404", false},
      {servers->Https("/x?status=500"), 500, "error page 500", false},
      // The body ends before a NUL; malformed UTF-8 becomes U+FFFD.
      {servers->Https("/bytes?hex=6162006364"), 200, "ab", false},
      {servers->Https("/bytes?hex=61ff62"), 200, "a\xef\xbf\xbd" "b", false},
      {servers->Https("/bytes?hex=e4b8ad"), 200, "\xe4\xb8\xad", false},
      // Redirects are followed, a bounded number of times and only to HTTPS.
      {servers->Https("/x?redirect=2&size=5"), 200, "", false},  // bytes 0.. end at the NUL
      {servers->Https("/x?loop=1"), 302, curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS), false},
      {servers->Https("/x?to_http=1"), 302, curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL),
       false},
      // Without a scheme the request goes out as plain HTTP.
      {"127.0.0.1:" + std::to_string(servers->httpPort) + "/echo", 200,
       "GET /echo HTTP/1.1", true},
      // Transfer failures: no status, libcurl's message.
      {"https://127.0.0.1:" + std::to_string(servers->httpPort) + "/echo", 0,
       curl_easy_strerror(CURLE_SSL_CONNECT_ERROR), false},
      {"https://127.0.0.1:" + std::to_string(servers->untrustedPort) + "/echo", 0,
       curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION), false},
      {"https://127.0.0.1:" + std::to_string(servers->wrongHostPort) + "/echo", 0,
       curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION), false},
  };
  for (const Case& c : cases) {
    HttpClient client(servers->Settings());
    ASSERT_TRUE(client.InitLibCurl());
    std::string response;
    EXPECT_EQ(client.Get(c.url, response, L""), c.status) << c.url;
    if (c.prefix) {
      EXPECT_EQ(response.substr(0, c.response.size()), c.response) << c.url;
    } else {
      EXPECT_EQ(response, c.response) << c.url;
    }
  }
}

TEST(HttpGet, SendsTheFixedHeadersWithHostLine) {
  REQUIRE_LOOPBACK_SERVERS(servers);
  HttpClient client(servers->Settings());
  ASSERT_TRUE(client.InitLibCurl());
  std::string response;
  ASSERT_EQ(client.Get(servers->Https("/echo"), response, L""), 200);
  for (const char* line :
       {"Accept: */*", "Accept-Language: zh-CN",
        "User-Agent: Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36",
        "Connection: Keep-Alive"}) {
    EXPECT_NE(response.find(line), std::string::npos) << line << "\n" << response;
  }
  std::string host = "Host: 127.0.0.1:" + std::to_string(servers->httpsPort) + "\n";
  EXPECT_NE(response.find(host), std::string::npos) << response;
  // The client is reusable, and each answer replaces the previous one.
  ASSERT_EQ(client.Get(servers->Https("/bytes?hex=7a"), response, L""), 200);
  EXPECT_EQ(response, "z");
}

TEST(HttpGet, MirrorFileGetsTheRawBodyInFreshFolders) {
  REQUIRE_LOOPBACK_SERVERS(servers);
  ScopedTempDir temp;
  std::wstring mirror = temp.path() + L"new/sub/mirror.bin";
  HttpClient client(servers->Settings());
  ASSERT_TRUE(client.InitLibCurl());
  std::string response;
  ASSERT_EQ(client.Get(servers->Https("/bytes?hex=61ff00"), response, L""), 200);
  ASSERT_EQ(client.Get(servers->Https("/bytes?hex=61ff00"), response, mirror), 200);
  EXPECT_EQ(ReadFileBytes(mirror), std::string("a\xff\x00", 3));
  // A second Get starts the mirror over.
  ASSERT_EQ(client.Get(servers->Https("/bytes?hex=62"), response, mirror), 200);
  EXPECT_EQ(ReadFileBytes(mirror), std::string("b"));
}

}  // namespace
