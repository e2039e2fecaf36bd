#include "sys/support_log.h"

#include <chrono>

#include "sys/elevation.h"
#include "sys/text.h"

LogRotation LogRotationOfThisProcess() {
  return RunsElevated() ? LogRotation::kEmptyInPlace : LogRotation::kRename;
}

std::shared_ptr<SupportLog> SupportLog::Open(const std::wstring& path, std::int64_t limit,
                                             LogRotation rotation) {
  return Open(std::vector<LogFile>{{path, rotation}}, limit);
}

std::shared_ptr<SupportLog> SupportLog::Open(const std::vector<LogFile>& files,
                                             std::int64_t limit) {
  std::shared_ptr<SupportLog> log(new SupportLog(limit));
  std::lock_guard<std::mutex> hold(log->lock_);
  for (const LogFile& file : files) {
    bool known = file.path.empty();
    for (const Target& target : log->targets_) known = known || target.path == file.path;
    if (known) continue;
    log->targets_.push_back(Target{file.path, file.rotation, ScopedFile(), 0});
    log->OpenFileLocked(log->targets_.back(), false);
  }
  return log;
}

std::shared_ptr<SupportLog> SupportLog::Open(const std::vector<std::wstring>& paths,
                                             std::int64_t limit) {
  std::vector<LogFile> files;
  for (const std::wstring& path : paths) files.push_back({path, LogRotation::kRename});
  return Open(files, limit);
}

SupportLog::SupportLog(std::int64_t limit) : limit_(limit) {}

void SupportLog::OpenFileLocked(Target& target, bool rotate) {
  if (target.rotation == LogRotation::kEmptyInPlace) {
    if (!target.file) target.file = OpenOwnFileForAppend(target.path);
    if (!target.file) return;
    target.size = QueryOpenFileLength(target.file.get());
    if ((rotate || target.size >= limit_) && TruncateOpenFile(target.file.get(), 0)) target.size = 0;
    if (target.size < 0) target.size = 0;
    return;
  }
  target.file.reset();
  target.size = QueryFileSize(target.path);
  if (rotate || target.size >= limit_) {
    std::wstring old = target.path + L".old";
    RemoveFile(old);
    RenamePath(target.path, old);
    target.size = QueryFileSize(target.path);
  }
  if (target.size < 0) target.size = 0;
  target.file = OpenOwnFileForAppend(target.path);
}

void SupportLog::AppendLocked(const std::string& line) {
  for (Target& target : targets_) {
    if (!target.file) continue;
    // With a limit of 100 and 90 bytes written, a 10-byte line still fits and an 11-byte one
    // rotates. An empty file takes a line of whatever length.
    if (target.size > 0 && target.size + static_cast<std::int64_t>(line.size()) > limit_) {
      OpenFileLocked(target, true);
      if (!target.file) continue;
    }
    if (std::fwrite(line.data(), 1, line.size(), target.file.get()) == line.size()) {
      target.size += static_cast<std::int64_t>(line.size());
    }
    // Flushed at once: a run that crashes keeps every line before it.
    std::fflush(target.file.get());
  }
}

namespace {

// `text` with every control character written as "\xNN": the C0 controls
// and DEL, and the C1 controls in their UTF-8 form (U+0080..U+009F), so a
// received header can neither forge a line nor drive a terminal.
std::string Escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Without the cast, a signed char would put bytes from 0x80 up below 0x20.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      out += FormatText("\\x%02x", c);
    } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      out += FormatText("\\u%04x", static_cast<unsigned char>(text[i + 1]));
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string NowText() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return UtcTimeText(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

}  // namespace

void SupportLog::Write(const std::string& text) {
  std::string flat = text;
  // Done before Escaped, which would turn the breaks into \x0a and \x0d.
  for (char& c : flat) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::string line = NowText() + " " + Escaped(flat);
  line.push_back('\n');
  std::lock_guard<std::mutex> hold(lock_);
  AppendLocked(line);
}

// The lines of one call share one time and go out in a single append, so no other thread's line
// comes between them. Blank lines are dropped.
void SupportLog::WriteTrace(char marker, const char* text, std::size_t size) {
  std::string prefix = NowText() + " | " + marker + " ";
  std::string out;
  std::size_t start = 0;
  while (start < size) {
    std::size_t end = start;
    while (end < size && text[end] != '\n') ++end;
    std::string piece(text + start, end - start);
    if (!piece.empty() && piece.back() == '\r') piece.pop_back();
    if (!piece.empty()) out += prefix + Escaped(piece) + "\n";
    start = end + 1;
  }
  if (out.empty()) return;
  std::lock_guard<std::mutex> hold(lock_);
  AppendLocked(out);
}

std::string UtcTimeText(std::int64_t unix_millis) {
  std::int64_t seconds = unix_millis / 1000;
  int millis = static_cast<int>(unix_millis % 1000);
  // Division truncates toward zero, so times before 1970 are floored by hand: -1 ms becomes second
  // -1 and 999 ms, then day -1 at 23:59:59.
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
  std::int64_t z = days + 719468;
  // Years here start on 1 March, so the leap day comes last; an era is 400 years, 146097 days. Day
  // 0 gives z 719468, era 4, doe 135080, yoe 369, doy 306, mp 10: 1 January 1970.
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return FormatText("%04lld-%02d-%02d %02d:%02d:%02d.%03d", year, month, day,
                    static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                    static_cast<int>(rest % 60), millis);
}
