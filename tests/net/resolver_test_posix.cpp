// The lookup's wait must cope with any descriptor number and must sleep,
// not spin, while the name server is silent.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "net/resolver_lookup.h"
#include "tests/net/loopback_servers.h"

namespace {

constexpr int kHighDescriptor = 1100;

// Holds every descriptor below kHighDescriptor, so the next socket gets a
// number select could not watch; gives them back at the end.
class HighDescriptors {
 public:
  HighDescriptors() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit raised = saved_;
    if (raised.rlim_cur < kHighDescriptor + 64) raised.rlim_cur = kHighDescriptor + 64;
    if (raised.rlim_max != RLIM_INFINITY && raised.rlim_cur > raised.rlim_max) return;
    if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) return;
    for (;;) {
      int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) return;
      if (fd >= kHighDescriptor) {
        ::close(fd);
        ok_ = true;
        return;
      }
      held_.push_back(fd);
    }
  }
  ~HighDescriptors() {
    for (int fd : held_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  std::vector<int> held_;
  bool ok_ = false;
};

double ThreadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

TEST(ResolverLookup, WaitsOnHighDescriptorsWithoutSpinning) {
  REQUIRE_LOOPBACK_SERVERS(servers);
  HighDescriptors high;
  if (!high.ok()) GTEST_SKIP() << "cannot open descriptors up to " << kHighDescriptor;

  std::string dns = "127.0.0.1:" + std::to_string(servers->dnsPort);
  EXPECT_EQ(LookupThroughServers(servers->testHost, dns, 2000),
            std::vector<std::string>{"127.0.0.1"});

  // A name server that takes the question and never answers: the whole
  // bound is spent waiting, which must cost next to no processor time.
  int silent = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::string quiet = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  double cpu_before = ThreadCpuSeconds();
  EXPECT_TRUE(LookupThroughServers(servers->testHost, quiet, 1000).empty());
  EXPECT_LT(ThreadCpuSeconds() - cpu_before, 0.25);
  ::close(silent);
}

}  // namespace
