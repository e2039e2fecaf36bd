/*
 * Plays the silent server with a bound UDP socket that is never written to: queries wait in the
 * kernel's buffer until Queries() drains and counts them.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/net/silent_name_server.h"

namespace {

// A UDP socket bound to a free loopback port, and that port; -1 on failure.
int BindLoopback(int& port) {
  int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  // The port stays 0, so bind picks a free one and getsockname has to read it back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(s);
    return -1;
  }
  port = ntohs(address.sin_port);
  return s;
}

}  // namespace

SilentNameServer::SilentNameServer() {
  int port = 0;
  socket_ = BindLoopback(port);
  if (socket_ >= 0) address_ = "127.0.0.1:" + std::to_string(port);
}

SilentNameServer::~SilentNameServer() {
  if (socket_ >= 0) ::close(static_cast<int>(socket_));
}

int SilentNameServer::Queries() {
  char buffer[1500];
  // MSG_DONTWAIT makes recv fail on an empty queue, which ends the loop; an empty datagram returns
  // 0 and still counts.
  while (socket_ >= 0 &&
         ::recv(static_cast<int>(socket_), buffer, sizeof buffer, MSG_DONTWAIT) >= 0) {
    ++queries_;
  }
  return queries_;
}

std::string DeadNameServer() {
  int port = 0;
  int s = BindLoopback(port);
  if (s < 0) return {};
  ::close(s);
  // The socket is closed by now, so the port is known but no longer bound.
  return "127.0.0.1:" + std::to_string(port);
}
