#include "install/archive/stream_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "sys/text.h"

std::int64_t PathByteSource::ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size) {
  const int fd = ::open(WideToUtf8(path_).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return static_cast<std::int64_t>(done);
}

