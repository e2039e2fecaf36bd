#include "sys/stop_signals.h"

#include <utility>

// Nothing to watch (see the header): the handler is kept and never called.
StopSignals::StopSignals(Handler handler) : handler_(std::move(handler)) {}

StopSignals::~StopSignals() = default;

void StopSignals::SetHandler(Handler handler) {
  std::lock_guard<std::mutex> hold(lock_);
  handler_ = std::move(handler);
}

void StopSignals::Watch() {}
