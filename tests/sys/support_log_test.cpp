#include "sys/support_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "sys/files.h"
#include "sys/path.h"
#include "tests/test_environment.h"

namespace {

int CountLines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(SupportLogTest, LinesAreAppendedWholeWithTheirTime) {
  ScopedTempDir temp;
  const std::wstring path = temp.path() + L"run.log";
  ASSERT_TRUE(WriteFileBytes(path, "earlier run\n"));
  {
    SupportLogRef log = SupportLog::Open(path);
    log->Write("first\nsecond");  // one entry stays one line
    const char text[] = "Connected\n";
    log->WriteTrace('*', text, sizeof text - 1);
    const char headers[] = "GET / HTTP/1.1\r\n\r\n";  // the blank line is dropped
    log->WriteTrace('>', headers, sizeof headers - 1);
  }
  std::string text = ReadFileBytes(path).value_or("");
  ASSERT_EQ(CountLines(text), 4) << text;
  EXPECT_EQ(text.compare(0, 12, "earlier run\n"), 0);
  std::string first = text.substr(12, text.find('\n', 12) - 12);
  // "YYYY-MM-DD hh:mm:ss.mmm first second"
  EXPECT_EQ(first.size(), 24u + 12u) << first;
  EXPECT_EQ(first.substr(24), "first second");
  EXPECT_NE(text.find(" | * Connected\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" | > GET / HTTP/1.1\n"), std::string::npos) << text;
}

// Control characters from anywhere (a received header, a path) are shown,
// never obeyed: no forged line, no terminal sequence.
TEST(SupportLogTest, ControlCharactersAreEscaped) {
  ScopedTempDir temp;
  const std::wstring path = temp.path() + L"run.log";
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"plain text, \xe6\xb3\xb0 and C:\\dir", "plain text, \xe6\xb3\xb0 and C:\\dir"},
      {"bell\x07 esc\x1b[31m red", "bell\\x07 esc\\x1b[31m red"},
      {"tab\there\x7f", "tab\\x09here\\x7f"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"csi \xc2\x9b" "2J", "csi \\u009b2J"},
  };
  {
    SupportLogRef log = SupportLog::Open(path);
    for (const Case& c : cases) log->Write(c.text);
    const char header[] = "X-Forged: a\r2024-01-01 00:00:00.000 forged\x1b]0;title\x07\r\n";
    log->WriteTrace('<', header, sizeof header - 1);
  }
  std::string text = ReadFileBytes(path).value_or("");
  ASSERT_EQ(CountLines(text), 6) << text;
  std::size_t at = 0;
  for (const Case& c : cases) {
    std::size_t end = text.find('\n', at);
    EXPECT_EQ(text.substr(at + 24, end - at - 24), c.shown);
    at = end + 1;
  }
  EXPECT_EQ(text.substr(text.find(" | < ")),
            " | < X-Forged: a\\x0d2024-01-01 00:00:00.000 forged\\x1b]0;title\\x07\n");
}

TEST(SupportLogTest, RotatesToTwoSmallFiles) {
  ScopedTempDir temp;
  const std::wstring path = temp.path() + L"run.log";
  ASSERT_TRUE(WriteFileBytes(path, std::string(5000, 'x') + "\n"));
  // already full: the old one goes aside
  SupportLogRef log = SupportLog::Open(path, 4096, LogRotation::kRename);
  EXPECT_EQ(QueryFileSize(path + L".old"), 5001);
  EXPECT_EQ(QueryFileSize(path), 0);
  // Writers on several threads: whole lines, the files never much above the limit.
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&log, t] {
      for (int i = 0; i < 100; ++i) log->Write(std::string(40, static_cast<char>('a' + t)));
    });
  }
  for (std::thread& w : writers) w.join();
  EXPECT_LE(QueryFileSize(path), 4096);
  EXPECT_LE(QueryFileSize(path + L".old"), 4096);
  std::string text = ReadFileBytes(path).value_or("");
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string body = text.substr(start + 24, end - start - 24);
    ASSERT_EQ(body, std::string(40, body[0])) << "a torn line: " << text.substr(start, end - start);
  }
}

// Elevated, no name is renamed or removed: the full file is emptied
// through its own handle, and whatever lies under the ".old" name (the
// user's unelevated programs may put anything there) is left as it is.
TEST(SupportLogTest, EmptiedInPlaceLeavesEveryOtherNameAlone) {
  ScopedTempDir temp;
  const std::wstring path = temp.path() + L"run.log";
  ASSERT_TRUE(WriteFileBytes(path, std::string(5000, 'x') + "\n"));
  ASSERT_TRUE(WriteFileBytes(path + L".old", "theirs"));
  {
    SupportLogRef log = SupportLog::Open(path, 4096, LogRotation::kEmptyInPlace);
    EXPECT_EQ(QueryFileSize(path), 0);  // full at the open
    for (int i = 0; i < 300; ++i) log->Write(std::string(40, 'a'));  // past the limit again
  }
  EXPECT_EQ(ReadFileBytes(path + L".old").value_or(""), "theirs");
  const std::string text = ReadFileBytes(path).value_or("");
  EXPECT_GT(text.size(), 0u);
  EXPECT_LE(text.size(), 4096u);
  EXPECT_EQ(text.substr(24, 40), std::string(40, 'a'));  // starts with a whole line
  EXPECT_EQ(ListFolder(temp.path()).size(), 2u);
}

// A log the user named gets every line too; one that cannot be written
// takes nothing from the other.
TEST(SupportLogTest, ACopyGetsEveryLine) {
  ScopedTempDir temp;
  const std::wstring path = temp.path() + L"run.log";
  const std::wstring copy = temp.path() + L"named.log";
  const std::wstring nowhere = temp.path() + L"missing" + kPathSeparator + L"x.log";
  ASSERT_TRUE(WriteFileBytes(copy, "kept\n"));
  {
    SupportLogRef log = SupportLog::Open({path, nowhere, copy, path}, 4096);
    log->Write("one");
    const char text[] = "Connected\n";
    log->WriteTrace('*', text, sizeof text - 1);
  }
  const std::string a = ReadFileBytes(path).value_or("");
  const std::string b = ReadFileBytes(copy).value_or("");
  EXPECT_EQ(CountLines(a), 2) << a;  // a path named twice is written once
  EXPECT_EQ(b.substr(0, 5), "kept\n");
  EXPECT_EQ(b.substr(5), a);
  EXPECT_FALSE(PathExists(nowhere));
}

TEST(SupportLogTest, UtcTimeText) {
  EXPECT_EQ(UtcTimeText(0), "1970-01-01 00:00:00.000");
  EXPECT_EQ(UtcTimeText(951782400000LL + 86399999), "2000-02-29 23:59:59.999");
  EXPECT_EQ(UtcTimeText(1798761600123LL), "2027-01-01 00:00:00.123");
  EXPECT_EQ(UtcTimeText(-1), "1969-12-31 23:59:59.999");
}

// A log in a folder that does not exist, or without a path, is still a
// log its callers can write to; the lines go nowhere and nothing is made.
TEST(SupportLogTest, AnUnwritableLogSwallowsLines) {
  ScopedTempDir temp;
  const std::wstring missing = temp.path() + L"missing";
  for (const std::wstring& path : {missing + kPathSeparator + L"x.log", std::wstring()}) {
    SupportLogRef log = SupportLog::Open(path);
    ASSERT_NE(log, nullptr);
    log->Write("nothing happens");
    log->WriteTrace('*', "nor here\n", 9);
  }
  LogLine(nullptr, "nor here");
  EXPECT_FALSE(PathExists(missing));
  EXPECT_TRUE(ListFolder(temp.path()).empty());
}

}  // namespace
