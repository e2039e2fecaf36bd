#include "sys/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Written to the pipe by the destructor: the watcher's end.
constexpr unsigned char kEndByte = 0;

// The self-pipe: the handler writes the signal's number, the watcher
// reads it. Made once and kept for the process's life, so a handler that
// runs while an object goes never writes to a descriptor closed (or
// reused) under it.
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_watching{false};
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];

void OnSignal(int signal_number) {
  if (!g_watching.load(std::memory_order_acquire)) return;
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  // A full pipe already holds enough requests to stop.
  [[maybe_unused]] ssize_t written = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

const char* SignalName(int signal_number) {
  switch (signal_number) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
  }
  return "signal";
}

}  // namespace

StopSignals::StopSignals(Handler handler) : handler_(std::move(handler)) {
  if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  // Nothing left over from an earlier object.
  unsigned char stale[64];
  while (::read(g_pipe[0], stale, sizeof stale) > 0) {
  }
  g_watching.store(true, std::memory_order_release);
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    ::sigaction(kSignals[i], &action, &g_previous[i]);
  }
  watcher_ = std::thread([this] { Watch(); });
}

StopSignals::~StopSignals() {
  if (!watcher_.joinable()) return;
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    ::sigaction(kSignals[i], &g_previous[i], nullptr);
  }
  g_watching.store(false, std::memory_order_release);
  // The pipe is never full of more than a few signals; a blocked write
  // cannot happen with O_NONBLOCK, and the watcher drains it.
  while (::write(g_pipe[1], &kEndByte, 1) < 0 && errno == EINTR) {
  }
  watcher_.join();
}

void StopSignals::SetHandler(Handler handler) {
  std::lock_guard<std::mutex> hold(lock_);
  handler_ = std::move(handler);
}

void StopSignals::Watch() {
  for (;;) {
    pollfd ready = {g_pipe[0], POLLIN, 0};
    // No time limit: the destructor's byte always comes.
    if (::poll(&ready, 1, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    unsigned char bytes[16];
    const ssize_t count = ::read(g_pipe[0], bytes, sizeof bytes);
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (count <= 0) return;
    for (ssize_t i = 0; i < count; ++i) {
      if (bytes[i] == kEndByte) return;
      std::lock_guard<std::mutex> hold(lock_);
      if (handler_) handler_(SignalName(bytes[i]));
    }
  }
}
