/*
 * Sends the bytes straight to the stream's descriptor, with no stdio buffer to flush.
 */
#include <unistd.h>

#include "app/standard_error.h"

namespace {

void WriteAll(int fd, const std::string& utf8) {
  std::size_t done = 0;
  while (done < utf8.size()) {
    // write may take fewer bytes than asked, so the loop goes on from `done`; an error drops the
    // rest.
    ssize_t n = ::write(fd, utf8.data() + done, utf8.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void WriteStandardError(const std::string& utf8) { WriteAll(STDERR_FILENO, utf8); }

void WriteStandardOutput(const std::string& utf8) { WriteAll(STDOUT_FILENO, utf8); }
