#include <unistd.h>

#include "app/standard_error.h"

void WriteStandardError(const std::string& utf8) {
  std::size_t done = 0;
  while (done < utf8.size()) {
    ssize_t n = ::write(STDERR_FILENO, utf8.data() + done, utf8.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}
