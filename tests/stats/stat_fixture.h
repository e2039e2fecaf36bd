// What the tests of the events and of their sender share: the loopback
// statistics endpoint (the test is skipped without the servers) and an
// install context to send events for.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "product/profile.h"
#include "stats/stat_sender.h"
#include "sys/files.h"
#include "tests/net/loopback_servers.h"

namespace stat_fixture {

class StatEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    servers_ = FindLoopbackServers();
    if (!servers_) GTEST_SKIP() << "started without the loopback servers";
    endpoint_.host = "127.0.0.1:" + std::to_string(servers_->httpsPort);
    endpoint_.http = servers_->Settings();
    ctx_.appId = kProductId;
    ctx_.machineId = "0123456789abcdef0123456789abcdef";
    ctx_.appVer = "1.0.0.3";
  }
  // Sends one event through a sender of its own, which ends once the
  // endpoint has answered, and returns the endpoint's record of it.
  std::string Send(const char* node, const char* father, const std::string& pos) {
    std::size_t before = ReadLines(servers_->statLog).size();
    ctx_.pos = pos;
    StatSender sender(endpoint_);
    sender.Send(ctx_, node, father);
    sender.Shutdown(std::chrono::seconds(20));
    EXPECT_EQ(sender.SentCount(), 1);
    std::vector<std::string> lines = ReadLines(servers_->statLog);
    if (lines.size() != before + 1) {
      ADD_FAILURE() << "the endpoint recorded " << lines.size() - before << " events";
      return {};
    }
    return lines.back();
  }

  const LoopbackServers* servers_ = nullptr;
  StatEndpoint endpoint_;
  InstallContext ctx_;
};

}  // namespace stat_fixture
