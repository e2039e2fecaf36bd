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

class SupportLog {
 public:
  // Opens `path` for appending. A file that has reached `limit` bytes (now
  // or later, while writing) is renamed to `path` + ".old", replacing the
  // one before, and a new file started: the two together stay small.
  static std::shared_ptr<SupportLog> Open(const std::wstring& path,
                                          std::int64_t limit = 256 * 1024);
  // The same, writing every line to each of `paths` (the default log and
  // one the user named), each file kept small on its own. An empty or a
  // repeated path is left out.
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
