// A package body fetched in ranges over several connections: whatever the
// server does to the pieces, the target ends as one version's bytes, and
// what the observer is told is always whole from byte 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "net/download_transfer.h"
#include "net/http_client.h"
#include "sys/files.h"
#include "sys/support_log.h"
#include "sys/text.h"
#include "tests/net/loopback_servers.h"
#include "tests/test_environment.h"

namespace {

constexpr std::int64_t kSize = 3000000;

// The server's body of version `version`: byte i is (i + version - 1) % 251.
std::string Pattern(std::size_t size, int version = 1) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i + version - 1) % 251);
  return bytes;
}

// Follows the observer's calls the way the streaming extraction does: the
// bytes it is told of are read from the target as they come and must be
// the body's from byte 0, never a hole.
struct PrefixReader {
  std::wstring target;
  std::string expected;
  std::int64_t read = 0;
  int calls = 0;
  bool startedOverFirst = false;
  bool sound = true;

  void Told(std::int64_t bytes, bool startedOver) {
    if (calls++ == 0) startedOverFirst = startedOver;
    if (startedOver) read = 0;
    if (bytes < read) sound = false;
    ScopedFile file = OpenFile(target, "rb");
    std::string piece(static_cast<std::size_t>(bytes - read), '\0');
    if (!file || !SeekFile(file.get(), read) ||
        std::fread(&piece[0], 1, piece.size(), file.get()) != piece.size() ||
        piece != expected.substr(static_cast<std::size_t>(read), piece.size())) {
      sound = false;
    }
    read = bytes;
  }
};

class Ranges : public ::testing::Test {
 protected:
  void SetUp() override {
    servers_ = FindLoopbackServers();
    if (!servers_) GTEST_SKIP() << "started without the loopback servers";
    settings_ = servers_->Settings();
    settings_.rangeThreshold = 256 * 1024;
    settings_.rangeSplitSeconds = 0;  // split whatever the pace
  }
  // The support log's line on the pieces of a download of `query` with
  // `settings` (its trace set here); empty when the body was not split.
  std::string PiecesLine(HttpSettings settings, const std::string& query) {
    const std::wstring logPath = temp_.path() + L"pieces.log";
    RemoveFile(logPath);
    settings.trace = SupportLog::Open(logPath);
    HttpClient client(settings);
    DownloadResume resume;
    const std::string url = Package(query);
    EXPECT_EQ(client.DownloadResumable(url.c_str(), "", target_, {}, resume, {}, true),
              DownloadStatus::kComplete)
        << query;
    EXPECT_TRUE(ReadFileBytes(target_) == Pattern(kSize)) << query;
    const std::string log = ReadFileBytes(logPath).value_or("");
    const std::size_t at = log.find("download in ranges: ");
    return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
  }
  std::string Package(const std::string& query) const {
    return servers_->Https("/dl/tazel/package.zip?size=" + std::to_string(kSize) + query);
  }

  const LoopbackServers* servers_ = nullptr;
  HttpSettings settings_;
  ScopedTempDir temp_;
  std::wstring target_ = temp_.path() + L"package.zip.part";
};

TEST_F(Ranges, EveryServerBehaviourEndsInOneVersionsBytes) {
  struct Case {
    const char* what;
    std::string query;
    int version;            // of the bytes in the target at the end
    bool prefixChecked;     // one version throughout: the told bytes are checked
    const char* logged;     // in the support log's line on the pieces; null: no pieces
  } cases[] = {
      {"pieces over four connections", "&etag=a", 1, true, "22 pieces, 21 requests (0 went on"},
      {"Last-Modified as the validator", "&date=1", 1, true, "22 pieces, 21 requests (0 went on"},
      {"every range closed after a random number of bytes", "&etag=a&range_cut=300000", 1, true,
       "bytes whole from the start\n"},
      {"a piece answered with another range", "&etag=a&bad_range=1", 1, true,
       "one connection from here"},
      {"a server without ranges", "&etag=a&ranges=0", 1, true, nullptr},
      // The first answer is version 1, every later one version 2: the
      // pieces' If-Range brings 200s, and the body is fetched anew.
      {"a validator that changes after the first answer", "&changes_after=1", 2, false,
       "one connection from here"},
      // Without a validator no piece could be checked against the first
      // answer: the body stays on one connection, even when it changes.
      {"no validator", "&validator=0", 1, true, nullptr},
      {"no validator, a body that changes after the first answer",
       "&validator=0&changes_after=1", 1, true, nullptr},
  };
  for (const Case& c : cases) {
    RemoveFile(target_);
    ServerGet(*servers_, "/_control?reset=1");
    const std::wstring logPath = temp_.path() + L"support.log";
    RemoveFile(logPath);
    HttpSettings settings = settings_;
    settings.trace = SupportLog::Open(logPath);
    HttpClient client(settings);
    PrefixReader reader{target_, Pattern(kSize, c.version)};
    std::int64_t lastTotal = 0, lastReceived = 0;
    DownloadResume resume;
    const std::string url = Package(c.query);
    const DownloadStatus status = client.DownloadResumable(
        url.c_str(), "", target_,
        [&](std::int64_t total, std::int64_t received, double) {
          lastTotal = total;
          lastReceived = received;
          return true;
        },
        resume, [&](std::int64_t bytes, bool startedOver) { reader.Told(bytes, startedOver); },
        true);
    EXPECT_EQ(status, DownloadStatus::kComplete) << c.what;
    EXPECT_TRUE(ReadFileBytes(target_) == Pattern(kSize, c.version)) << c.what;
    EXPECT_EQ(resume.received, kSize) << c.what;
    EXPECT_EQ(resume.total, kSize) << c.what;
    if (c.version == 2) {
      EXPECT_EQ(resume.validator, "\"v2\"") << c.what;
    }
    EXPECT_EQ(lastTotal, kSize) << c.what;
    EXPECT_EQ(lastReceived, kSize) << c.what;
    EXPECT_TRUE(reader.startedOverFirst) << c.what;
    EXPECT_EQ(reader.read, kSize) << c.what;
    if (c.prefixChecked) {
      EXPECT_TRUE(reader.sound) << c.what;
    }
    const std::string log = ReadFileBytes(logPath).value_or("");
    const std::size_t line = log.find("download in ranges: ");
    EXPECT_EQ(line != std::string::npos, c.logged != nullptr) << c.what;
    if (c.logged && line != std::string::npos) {
      EXPECT_NE(log.find(c.logged, line), std::string::npos) << c.what << ": " << log.substr(line, 200);
    }
  }
}

// More connections only for a rest that would take a while at the first
// request's pace: on a fast link the first request brings the whole body,
// or, when it breaks, the rest comes over one connection within the call.
TEST_F(Ranges, ThePaceOfTheFirstRequestDecidesTheConnections) {
  HttpSettings settings = settings_;
  settings.rangeSplitSeconds = HttpSettings().rangeSplitSeconds;
  // About 0.15 s for the body at 20 MB/s, several seconds at 500 KB/s.
  EXPECT_EQ(PiecesLine(settings, "&etag=a&rate=20000000"), "");
  // Every answer broken within 10 ms: the first one before its pace is
  // judged.
  const std::string broken = PiecesLine(settings, "&etag=a&rate=20000000&range_cut=200000");
  EXPECT_EQ(broken.rfind("download in ranges: 2 pieces, ", 0), 0u) << broken;
  // On a slow link too: a first answer broken 0.06 s in, before its pace
  // can be judged, leaves the rest to one connection, whose request
  // brings it all.
  ServerGet(*servers_, "/_control?reset=1");
  const std::string early = PiecesLine(settings, "&etag=a&rate=1000000&cut_once=80000");
  EXPECT_EQ(early.rfind("download in ranges: 2 pieces, 1 requests (0 went on", 0), 0u) << early;
  const std::string slow = PiecesLine(settings, "&etag=a&rate=500000");
  // The first request's part ends a piece past where the pace was judged
  // (0.3 s in), so the count depends on the timing: about 21 pieces.
  const std::string prefix = "download in ranges: ";
  ASSERT_EQ(slow.rfind(prefix, 0), 0u) << slow;
  EXPECT_GE(std::atoi(slow.c_str() + prefix.size()), 18) << slow;
  EXPECT_NE(slow.find("requests (0 went on"), std::string::npos) << slow;
}

// A body without a validator whose first answer breaks: the rest cannot
// be asked for as a piece of the same version, so the download fails
// plainly and keeps nothing, rather than join two versions.
TEST_F(Ranges, WithoutAValidatorABrokenAnswerIsNotContinued) {
  ServerGet(*servers_, "/_control?reset=1");
  HttpClient client(settings_);
  DownloadResume resume;
  const std::string url = Package("&validator=0&changes_after=1&cut_once=1000000");
  EXPECT_EQ(client.DownloadResumable(url.c_str(), "", target_, {}, resume, {}, true),
            DownloadStatus::kNetworkError);
  EXPECT_FALSE(resume.CanResume());
  EXPECT_FALSE(PathExists(target_));
}

// The stall rule holds for each connection: a piece whose connection goes
// silent is abandoned after the stall limit and taken up again from where
// it stopped, while the other connections keep the download as a whole
// moving.
TEST_F(Ranges, ASilentConnectionIsLeftAndItsPieceGoesOn) {
  using std::chrono::seconds;
  ServerGet(*servers_, "/_control?reset=1");
  const std::wstring logPath = temp_.path() + L"support.log";
  HttpSettings settings = settings_;
  settings.trace = SupportLog::Open(logPath);
  HttpClient client(settings);
  DownloadResume resume;
  const std::string url = Package("&etag=a&stall_once=1");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(client.DownloadResumable(url.c_str(), "", target_, {}, resume, {}, true),
            DownloadStatus::kComplete);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, seconds(settings.downloadStallTimeout));
  EXPECT_LT(took, seconds(settings.downloadStallTimeout + 10));
  EXPECT_TRUE(ReadFileBytes(target_) == Pattern(kSize));
  const std::string log = ReadFileBytes(logPath).value_or("");
  EXPECT_NE(log.find("requests (1 went on with a broken piece)"), std::string::npos) << log;
}

// A download stopped while its pieces run keeps exactly the part that is
// whole from byte 0, and the next call goes on from there.
TEST_F(Ranges, AStoppedDownloadKeepsTheWholePartAndResumesIt) {
  ServerGet(*servers_, "/_control?reset=1");
  // 1 MB/s a connection: the stop comes while every piece is running.
  const std::string url = Package("&etag=a&rate=1000000");
  HttpClient client(settings_);
  DownloadResume resume;
  std::int64_t toldMost = 0;
  const DownloadWritten told = [&](std::int64_t bytes, bool) { toldMost = bytes; };
  std::int64_t held = 0;
  EXPECT_EQ(client.DownloadResumable(
                url.c_str(), "", target_,
                [&](std::int64_t, std::int64_t received, double) {
                  held = received;
                  // Stopped past half way while later pieces hold bytes
                  // the whole part does not reach yet.
                  return received < kSize / 2 || received == toldMost;
                },
                resume, told, true),
            DownloadStatus::kCancelled);
  // Pieces after the whole part had bytes too; they are dropped.
  EXPECT_GT(resume.received, 0);
  EXPECT_LT(resume.received, held);
  EXPECT_EQ(resume.received, toldMost);
  EXPECT_EQ(resume.validator, "\"a\"");
  EXPECT_TRUE(ReadFileBytes(target_) == Pattern(static_cast<std::size_t>(resume.received)));

  const std::int64_t kept = resume.received;
  std::int64_t firstTold = -1;
  bool startedOver = true;
  const DownloadWritten resumed = [&](std::int64_t bytes, bool over) {
    if (firstTold < 0) startedOver = over;
    if (firstTold < 0) firstTold = bytes;
  };
  EXPECT_EQ(client.DownloadResumable(url.c_str(), "", target_, {}, resume, resumed, true),
            DownloadStatus::kComplete);
  EXPECT_TRUE(ReadFileBytes(target_) == Pattern(kSize));
  EXPECT_FALSE(startedOver) << "the second call goes on from the whole part";
  EXPECT_GT(firstTold, kept);
}

}  // namespace

namespace {

// Chosen ranges of a body, each checked before a byte of it is kept: a
// server that answers otherwise ends the fetch at once with a reason, and
// nothing is left in the target.
TEST_F(Ranges, ChosenRangesComeExactlyOrNotAtAll) {
  const std::vector<std::pair<std::int64_t, std::int64_t>> spans = {
      {0, 1000}, {5000, 300000}, {kSize - 10, 10}};
  std::string wanted;
  const std::string body = Pattern(kSize);
  for (const auto& span : spans) wanted += body.substr(span.first, span.second);
  const struct {
    const char* what;
    std::string query;
    std::int64_t total;  // the body's length as the caller knows it
    bool fetched;
    // The reason names one of these: the ranges go out on several
    // connections at once, and whichever wrong answer comes first ends it.
    std::vector<std::string> why;
  } cases[] = {
      {"as asked", "&etag=a", kSize, true, {}},
      {"every range closed early, each goes on", "&etag=a&range_cut=100000", kSize, true, {}},
      {"a server without ranges", "&etag=a&ranges=0", kSize, false, {"the answer was HTTP 200"}},
      {"another range", "&etag=a&bad_range=1", kSize, false,
       {"asked for bytes 5000-304999, the answer was HTTP 206 for bytes 5001-",
        "asked for bytes 2999990-2999999, the answer was HTTP 206 for bytes 2999991-"}},
      {"a body of another length", "&etag=a", kSize + 1, false, {"/3000000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ServerGet(*servers_, "/_control?reset=1");
    HttpClient client(settings_);
    std::int64_t lastTotal = 0, lastReceived = 0;
    std::string why;
    const std::string url = Package(c.query);
    const DownloadStatus status = client.DownloadSpans(
        url.c_str(), "", spans, c.total, target_,
        [&](std::int64_t total, std::int64_t received, double) {
          lastTotal = total;
          lastReceived = received;
          return true;
        },
        &why);
    if (c.fetched) {
      EXPECT_EQ(status, DownloadStatus::kComplete) << why;
      EXPECT_TRUE(ReadFileBytes(target_) == wanted);
      EXPECT_EQ(lastTotal, static_cast<std::int64_t>(wanted.size()));
      EXPECT_EQ(lastReceived, static_cast<std::int64_t>(wanted.size()));
    } else {
      EXPECT_EQ(status, DownloadStatus::kNetworkError);
      EXPECT_TRUE(std::any_of(c.why.begin(), c.why.end(),
                              [&](const std::string& part) { return why.find(part) != std::string::npos; }))
          << why;
      EXPECT_FALSE(PathExists(target_));
    }
  }
}

// The pieces adjoin and cover the body from the first request's start:
// the first request's range, then pieces of the given size, the last one
// taking a remainder shorter than half a piece.
TEST(PlanPieces, CoverTheBodyInAdjoiningPiecesOfOneSize) {
  constexpr std::int64_t MB = 1024 * 1024;
  struct Case {
    const char* what;
    std::int64_t from, firstEnd, total;
    std::vector<std::int64_t> ends;  // each piece's end, in file order
  } cases[] = {
      {"33 MB", 0, 8 * MB, 33 * MB, {8 * MB, 12 * MB, 16 * MB, 20 * MB, 24 * MB, 28 * MB, 33 * MB}},
      {"a remainder of half a piece is a piece", 0, 8 * MB, 18 * MB,
       {8 * MB, 12 * MB, 16 * MB, 18 * MB}},
      {"a resumed body", 5 * MB, 13 * MB, 23 * MB + 1, {13 * MB, 17 * MB, 21 * MB, 23 * MB + 1}},
      {"less than half a piece joins the one before", 0, 8 * MB, 13 * MB, {8 * MB, 13 * MB}},
      {"just over the first range", 0, 8 * MB, 8 * MB + 1, {8 * MB, 8 * MB + 1}},
      {"the first range covers the body", 0, 8 * MB, 6 * MB, {6 * MB}},
  };
  for (const Case& c : cases) {
    const std::vector<RangePiece> pieces = PlanPieces(c.from, c.firstEnd, c.total, 4 * MB);
    std::vector<std::int64_t> ends;
    std::int64_t start = c.from;
    for (const RangePiece& p : pieces) {
      EXPECT_EQ(p.start, start) << c.what;
      EXPECT_EQ(p.done, 0) << c.what;
      start = p.end;
      ends.push_back(p.end);
    }
    EXPECT_EQ(ends, c.ends) << c.what;
  }
}

// Only the part that is whole from the first piece's start counts.
TEST(PlanPieces, TheWholePartEndsAtTheFirstIncompletePiece) {
  std::vector<RangePiece> pieces = PlanPieces(100, 200, 500, 100);
  ASSERT_EQ(pieces.size(), 4u);  // 100-200, 200-300, 300-400, 400-500
  EXPECT_EQ(ContiguousEnd(pieces), 100);
  pieces[2].done = 100;  // a later piece complete: no difference yet
  pieces[0].done = 40;
  EXPECT_EQ(ContiguousEnd(pieces), 140);
  pieces[0].done = 100;
  pieces[1].done = 7;
  EXPECT_EQ(ContiguousEnd(pieces), 207);
  pieces[1].done = 100;
  EXPECT_EQ(ContiguousEnd(pieces), 400);
  pieces[3].done = 100;
  EXPECT_EQ(ContiguousEnd(pieces), 500);
}

}  // namespace
