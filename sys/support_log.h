// The support log: a plain-text account of what one installer run did
// (versions, the install folder, each download attempt, the extraction,
// the registration, the launch, the funnel events, and libcurl's transfer
// trace), appended to a file in the temporary folder that support can ask
// a user for. It never holds secrets: callers log no signing text, and the
// transfer trace carries only what goes over the wire.
//
// Threads: Write may be called from any thread; lines are written whole,
// in the order the calls take the log's private lock. Ownership: shared by
// everything that writes to it (a detached thread may outlive the code that
// opened it); the file is closed with the last owner. Failure: a log that
// cannot be opened or written swallows its lines; nothing else notices.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sys/files.h"

// How a file that has reached its limit is put aside. kRename: renamed to
// its path + ".old", replacing the one before, and a new file started: the
// two together stay small. kEmptyInPlace: emptied through the handle
// already open on it (a link is never opened, see OpenOwnFileForAppend),
// no name renamed or removed: the form of an elevated process, for which
// a rename or removal by name in a folder the user's unelevated programs
// can change would act on whatever those programs put under the names.
enum class LogRotation { kRename, kEmptyInPlace };
// For a file in a folder anyone but the administrators may change:
// kEmptyInPlace when this process runs elevated (sys/elevation.h).
LogRotation LogRotationOfThisProcess();

// One file of a log and how it is put aside.
struct LogFile {
  std::wstring path;
  LogRotation rotation = LogRotation::kRename;
};

class SupportLog {
 public:
  // Opens `path` for appending. A file that has reached `limit` bytes (now
  // or later, while writing) is put aside as `rotation` says.
  static std::shared_ptr<SupportLog> Open(const std::wstring& path,
                                          std::int64_t limit = 256 * 1024,
                                          LogRotation rotation = LogRotation::kRename);
  // The same, writing every line to each of `files` (the default log and
  // one the user named), each file kept small on its own. An empty or a
  // repeated path is left out.
  static std::shared_ptr<SupportLog> Open(const std::vector<LogFile>& files,
                                          std::int64_t limit = 256 * 1024);
  static std::shared_ptr<SupportLog> Open(const std::vector<std::wstring>& paths,
                                          std::int64_t limit = 256 * 1024);

  SupportLog(const SupportLog&) = delete;
  SupportLog& operator=(const SupportLog&) = delete;

  // Appends one line: the UTC time, then `text` (UTF-8). Line breaks
  // inside `text` are written as spaces, so every entry stays one line;
  // every other control character (C0, DEL, C1) as "\xNN" ("\u00NN" for
  // C1), in trace lines too.
  void Write(const std::string& text);
  // Appends `text` for the transfer trace: each of its lines as a line of
  // its own, after the time, a '|' and `marker` ('*' information, '>'
  // headers sent, '<' headers received).
  void WriteTrace(char marker, const char* text, std::size_t size);

 private:
  struct Target {
    std::wstring path;
    LogRotation rotation;
    ScopedFile file;
    std::int64_t size = 0;
  };
  explicit SupportLog(std::int64_t limit);
  // Opens the target's file, first putting it aside when `rotate` or when
  // full.
  void OpenFileLocked(Target& target, bool rotate);
  void AppendLocked(const std::string& line);

  const std::int64_t limit_;
  std::mutex lock_;
  std::vector<Target> targets_;
};

// A nullable shared log, for the services that take one.
using SupportLogRef = std::shared_ptr<SupportLog>;

// Writes `text` to `log` when there is one.
inline void LogLine(const SupportLogRef& log, const std::string& text) {
  if (log) log->Write(text);
}

// The UTC time of `unix_millis` as "YYYY-MM-DD hh:mm:ss.mmm".
std::string UtcTimeText(std::int64_t unix_millis);
