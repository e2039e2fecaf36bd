#include "net/content_range.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

// The answer's range decides where bytes are written: only the plain forms
// count, and a number that is signed, overflows or contradicts another
// makes the whole value unusable.
TEST(ContentRange, ReadsOnlyThePlainForms) {
  struct Case {
    const char* value;
    bool ok;
    std::int64_t first, last, total;
  };
  const Case cases[] = {
      {"bytes 0-99/100", true, 0, 99, 100},
      {"BYTES   5-5/6", true, 5, 5, 6},
      {"bytes 100-199/*", true, 100, 199, -1},
      {"bytes */4096", true, -1, -1, 4096},
      {"bytes 9223372036854775806-9223372036854775806/9223372036854775807", true,
       9223372036854775806, 9223372036854775806, 9223372036854775807},
      {"bytes 0-99/99", false},                       // last beyond the body
      {"bytes 10-9/100", false},                      // reversed
      {"bytes -1-99/100", false},                     // signed
      {"bytes +1-99/100", false},
      {"bytes 0-99/100x", false},                     // trailing text
      {"bytes 0-99", false},                          // no total
      {"bytes=0-99/100", false},                      // the request's form
      {"items 0-99/100", false},
      {"bytes0-99/100", false},
      {"bytes 0-9223372036854775808/*", false},       // overflows
      {"bytes */*", false},
      {"", false},
  };
  for (const Case& c : cases) {
    std::optional<ContentRange> range = ParseContentRange(c.value);
    ASSERT_EQ(range.has_value(), c.ok) << c.value;
    if (!c.ok) continue;
    EXPECT_EQ(range->first, c.first) << c.value;
    EXPECT_EQ(range->last, c.last) << c.value;
    EXPECT_EQ(range->total, c.total) << c.value;
  }
}

}  // namespace
