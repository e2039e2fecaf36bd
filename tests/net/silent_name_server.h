// A name server that takes every query and never answers (a firewall that
// drops DNS), and one that is not there at all: a port nothing listens on.
#pragma once

#include <string>

class SilentNameServer {
 public:
  // Binds a UDP socket on 127.0.0.1; address() is empty when that failed.
  SilentNameServer();
  ~SilentNameServer();
  SilentNameServer(const SilentNameServer&) = delete;
  SilentNameServer& operator=(const SilentNameServer&) = delete;

  // "127.0.0.1:<port>".
  const std::string& address() const { return address_; }
  // The queries received so far (read without waiting).
  int Queries();

 private:
  long long socket_ = -1;
  std::string address_;
  int queries_ = 0;
};

// "127.0.0.1:<port>" of a UDP port that was free a moment ago.
std::string DeadNameServer();
