#include "net/http_settings.h"

#include <gtest/gtest.h>

#include "net/http_client.h"

namespace {

// The limits the installer itself runs with (tests scale them down through
// the same settings): a download is given up once 60 s bring less than
// 1 KB/s, neither sooner nor never.
TEST(HttpSettings, ProductionLimits) {
  for (const HttpSettings& s : {HttpSettings{}, DefaultHttpSettings(), HttpClient().settings()}) {
    EXPECT_EQ(s.downloadStallTimeout, 60);
    EXPECT_EQ(s.downloadMinSpeed, 1024);
    EXPECT_EQ(s.downloadConnectTimeout, 30);
    EXPECT_EQ(s.getTimeout, 30);
    EXPECT_EQ(s.rangeThreshold, 8 * 1024 * 1024);
    EXPECT_EQ(s.rangeConnections, 4);
    EXPECT_EQ(s.rangeSplitSeconds, 2);
  }
}

}  // namespace
