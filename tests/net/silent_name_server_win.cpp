/*
 * The Winsock form of the silent server: a bound UDP socket collects queries and sends nothing,
 * and the count grows only when Queries() empties the socket's queue.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "tests/net/silent_name_server.h"

namespace {

// A UDP socket bound to a free loopback port, and that port. Winsock is
// started by curl_global_init, which every test program runs first.
SOCKET BindLoopback(int& port) {
  SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return s;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::closesocket(s);
    return INVALID_SOCKET;
  }
  port = ntohs(address.sin_port);
  return s;
}

}  // namespace

SilentNameServer::SilentNameServer() {
  int port = 0;
  SOCKET s = BindLoopback(port);
  // socket_ stays -1 and address_ empty, so Queries() reads nothing and the destructor closes
  // nothing.
  if (s == INVALID_SOCKET) return;
  // recv is given no per-call flag here, so the socket itself must be non-blocking, or Queries()
  // would hang once the queue is empty.
  u_long nonblocking = 1;
  ::ioctlsocket(s, FIONBIO, &nonblocking);
  socket_ = static_cast<long long>(s);
  address_ = "127.0.0.1:" + std::to_string(port);
}

SilentNameServer::~SilentNameServer() {
  if (socket_ >= 0) ::closesocket(static_cast<SOCKET>(socket_));
}

int SilentNameServer::Queries() {
  char buffer[1500];
  while (socket_ >= 0 && ::recv(static_cast<SOCKET>(socket_), buffer, sizeof buffer, 0) >= 0) {
    ++queries_;
  }
  return queries_;
}

std::string DeadNameServer() {
  int port = 0;
  SOCKET s = BindLoopback(port);
  // An empty string tells the caller that no port could be bound.
  if (s == INVALID_SOCKET) return {};
  ::closesocket(s);
  return "127.0.0.1:" + std::to_string(port);
}
