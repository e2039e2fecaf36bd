// The one way funnel events leave the program: any thread queues an event
// without waiting, and a thread of the sender's own ("Stat Sender Thread")
// sends them one after another in the order they were queued, so "inst"
// goes before "install" and "install" before the outcome, however slow the
// endpoint is.
//
// Thread: Send may be called on any thread. Ownership: the program's entry
// owns the sender, from after curl_global_init until Shutdown has returned
// and before curl_global_cleanup; no request outlives it.
// Failure: like SendStatEvent, nothing is reported; events still queued when
// the bound of Shutdown runs out are dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/install_context.h"
#include "net/stat_event.h"
#include "sys/cancel_flag.h"

class StatSender {
 public:
  // Events go to `endpoint` (the profile's in the program).
  explicit StatSender(StatEndpoint endpoint);
  // Shutdown with no time for anything still queued.
  ~StatSender();
  StatSender(const StatSender&) = delete;
  StatSender& operator=(const StatSender&) = delete;

  // Queues the event `node` with parent step `father_node` for `ctx`'s
  // appId and pos. Its time is now plus `delay`, and it is sent once that
  // time has come and every event queued before it has been sent. Ignored
  // after Shutdown has begun.
  void Send(const InstallContext& ctx, const std::string& node, const std::string& father_node,
            std::chrono::milliseconds delay = std::chrono::milliseconds(0));

  // Sends what is queued, delays cut short, for at most `drain`; then
  // aborts the request in flight (libcurl notices within about a second)
  // and drops the rest. Returns once the sender's thread has ended. Call
  // once, from the thread that owns the sender.
  void Shutdown(std::chrono::milliseconds drain);

  // How many events were sent and dropped (for tests and the log).
  int SentCount() const;
  int DroppedCount() const;

 private:
  struct Event {
    InstallContext context;
    std::string node;
    std::string fatherNode;
    long long unixSeconds = 0;
    std::chrono::steady_clock::time_point due;
  };
  void Run();

  const StatEndpoint endpoint_;
  CancelFlag abort_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Event> queue_;  // guarded by mutex_
  bool draining_ = false;    // guarded by mutex_
  bool busy_ = false;        // guarded by mutex_: a request is in flight
  int sent_ = 0;             // guarded by mutex_
  int dropped_ = 0;          // guarded by mutex_
  std::thread thread_;
};
