#include <fcntl.h>
#include <unistd.h>

#include <ctime>

#include "stats/machine_identity.h"

bool NewGuidBytes(std::uint32_t& data1, std::uint16_t& data2, std::uint16_t& data3,
                  std::uint8_t data4[8]) {
  std::uint8_t bytes[16];
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = read(fd, bytes + got, sizeof bytes - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  if (got != sizeof bytes) return false;
  // A version 4 (random) GUID, the kind the system's GUID call hands out.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  data1 = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
          static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
  data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
  data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) data4[i] = bytes[8 + i];
  return true;
}

std::uint32_t TickCount32() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  unsigned long long millis =
      static_cast<unsigned long long>(now.tv_sec) * 1000ULL + now.tv_nsec / 1000000;
  return static_cast<std::uint32_t>(millis);
}

bool ToLocalTime(std::time_t seconds, std::tm& local) {
  return localtime_r(&seconds, &local) != nullptr;
}
