// A one-way stop request shared between the thread that asks and the thread
// that works: the worker polls IsCancelled at its safe points (a transfer's
// progress callback, between steps) and winds down by itself.
//
// Thread: any; Cancel and IsCancelled may race freely. Ownership: shared
// (std::shared_ptr) by the asker and the worker, so neither outlives it.
#pragma once

#include <atomic>

class CancelFlag {
 public:
  void Cancel() { cancelled_.store(true, std::memory_order_release); }
  bool IsCancelled() const { return cancelled_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> cancelled_{false};
};
