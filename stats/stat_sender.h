// The one way funnel events leave the program. Any thread queues an event
// without waiting; the sender's dispatching thread ("Stat Sender Thread")
// gives each event a request thread of its own once its time has come, so
// the requests run side by side and a slow answer delays no later event.
// Order is kept where the endpoint can see it: an event's request starts
// only once the one before it is on the wire (connected, request going
// out) or has ended, so "inst" reaches the endpoint before "install" and
// "install" before the outcome. An endpoint that takes longer than
// kOrderWait to accept the earlier request no longer holds the later one.
// At most kMaxRequests requests are open at once; further events wait
// their turn in the queue.
//
// Thread: Send may be called on any thread. Ownership: the program's entry
// owns the sender, from after curl_global_init until Shutdown has returned
// and before curl_global_cleanup; no request and no thread outlives
// Shutdown.
// Failure: nothing is reported to the caller; each event's delivery goes
// to the endpoint's trace log. Events the end of Shutdown's bound finds
// queued are dropped, and requests still open then are cut short.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "product/install_context.h"
#include "stats/stat_event.h"
#include "sys/cancel_flag.h"

class StatSender {
 public:
  // Requests open at the same time.
  static constexpr int kMaxRequests = 8;
  // How long an event waits for the request before it to reach the wire.
  static constexpr std::chrono::seconds kOrderWait{5};

  // Events go to `endpoint` (the profile's in the program). An endpoint
  // without a host switches the funnel off: every event is ignored, so no
  // request is made and no name looked up.
  explicit StatSender(StatEndpoint endpoint);
  // Shutdown with no time for anything still queued or open.
  ~StatSender();
  StatSender(const StatSender&) = delete;
  StatSender& operator=(const StatSender&) = delete;

  // Queues the event `node` with parent step `father_node` for `ctx`'s
  // appId and pos. Its time is now plus `delay`, and its request starts
  // once that time has come and the request of every event queued before
  // it is on the wire. Never waits for the network. Ignored after Shutdown
  // has begun.
  void Send(const InstallContext& ctx, const std::string& node, const std::string& father_node,
            std::chrono::milliseconds delay = std::chrono::milliseconds(0));

  // Sends what is queued, delays cut short, and waits until every request
  // has ended (answered, failed, or at its own time limit), for at most
  // `bound`; then drops what is still queued and aborts the requests still
  // open (libcurl notices within about a second). Returns once every
  // thread of the sender has ended. Call once, from the owning thread.
  void Shutdown(std::chrono::milliseconds bound);

  // Requests that ended by themselves (answered or failed), and events
  // the end of Shutdown dropped or cut short (for tests and the log).
  int SentCount() const;
  int DroppedCount() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Event {
    InstallContext context;
    std::string node;
    std::string fatherNode;
    long long unixSeconds = 0;
    Clock::time_point due;
  };
  // One event's request; its fields other than the thread are guarded by
  // mutex_.
  static constexpr std::chrono::seconds kIdleLook{1};
  struct Request {
    std::thread thread;
    Clock::time_point started;
    bool onWire = false;  // the request is going out, or has ended
    bool done = false;    // the thread touches nothing of this any more
  };

  void Dispatch();
  // Whether the front event may start now; if not, lowers `wake` to the
  // moment that may change without a notification. Under mutex_.
  bool FrontMayStart(Clock::time_point now, Clock::time_point& wake) const;
  // Starts the front event's request thread. Under mutex_.
  void StartFront();
  void Deliver(const Event& event, Request* request);
  // Joins the request threads that are done (all of them when `all`),
  // releasing mutex_ (held by `hold`) around the joins.
  void Reap(std::unique_lock<std::mutex>& hold, bool all);
  int OpenRequests() const;  // under mutex_

  const StatEndpoint endpoint_;
  CancelFlag abort_;  // cancelled under mutex_, so no waiter misses it
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Event> queue_;      // guarded by mutex_
  std::list<Request> requests_;  // guarded by mutex_; not yet joined
  Request* latest_ = nullptr;    // guarded by mutex_: the last one started
  bool draining_ = false;        // guarded by mutex_
  int sent_ = 0;                 // guarded by mutex_
  int dropped_ = 0;              // guarded by mutex_
  std::thread dispatcher_;
};
