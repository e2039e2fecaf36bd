// The value of an HTTP Content-Range header (RFC 9110, 14.4), read
// strictly: a server's answer decides where received bytes are written, so
// anything but the plain forms is refused rather than guessed at.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

struct ContentRange {
  // "bytes first-last/total": the bytes first..last (inclusive) of a body
  // of total bytes, total -1 when the server wrote "*".
  // "bytes */total" (a 416's answer): first and last are -1.
  std::int64_t first = -1;
  std::int64_t last = -1;
  std::int64_t total = -1;
};

// Parses `value` (without the header's name and surrounding spaces). The
// unit is "bytes" in any case, followed by spaces; every number is plain
// decimal digits that fit in 63 bits; first <= last, and last < total when
// the total is known. Anything else is nullopt.
std::optional<ContentRange> ParseContentRange(std::string_view value);
