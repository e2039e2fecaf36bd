#include "stats/stat_sender.h"

#include <algorithm>
#include <ctime>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include "net/http_client.h"
#include "product/profile.h"
#include "sys/text.h"
#include "toolkit/base/thread_name.h"

StatSender::StatSender(StatEndpoint endpoint)
    : endpoint_(std::move(endpoint)), dispatcher_([this] { Dispatch(); }) {}

StatSender::~StatSender() {
  if (dispatcher_.joinable()) Shutdown(std::chrono::milliseconds(0));
}

void StatSender::Send(const InstallContext& ctx, const std::string& node,
                      const std::string& father_node, std::chrono::milliseconds delay) {
  // Nowhere to send it: no request, and so no name looked up either.
  if (endpoint_.host.empty()) return;
  Event event;
  event.context = ctx;
  event.node = node;
  event.fatherNode = father_node;
  // The moment the event stands for, not the moment its request starts.
  event.unixSeconds = static_cast<long long>(std::time(nullptr)) +
                      std::chrono::duration_cast<std::chrono::seconds>(delay).count();
  event.due = Clock::now() + delay;
  std::lock_guard<std::mutex> hold(mutex_);
  if (draining_) return;
  queue_.push_back(std::move(event));
  changed_.notify_all();
}

void StatSender::Shutdown(std::chrono::milliseconds bound) {
  const Clock::time_point deadline = Clock::now() + bound;
  {
    std::unique_lock<std::mutex> hold(mutex_);
    draining_ = true;
    changed_.notify_all();
    changed_.wait_until(hold, deadline, [this] { return queue_.empty() && OpenRequests() == 0; });
    dropped_ += static_cast<int>(queue_.size());
    queue_.clear();
    // Under the lock: the dispatcher reads the flag in its wait's
    // condition, and a flag set between that check and its sleep would
    // never wake it.
    abort_.Cancel();
    changed_.notify_all();
  }
  if (dispatcher_.joinable()) dispatcher_.join();
}

int StatSender::SentCount() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return sent_;
}

int StatSender::DroppedCount() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return dropped_;
}

int StatSender::OpenRequests() const {
  int open = 0;
  for (const Request& request : requests_) open += request.done ? 0 : 1;
  return open;
}

bool StatSender::FrontMayStart(Clock::time_point now, Clock::time_point& wake) const {
  if (queue_.empty() || OpenRequests() >= kMaxRequests) return false;  // a request's end notifies
  bool may = true;
  if (!draining_ && now < queue_.front().due) {
    may = false;
    if (queue_.front().due < wake) wake = queue_.front().due;
  }
  if (latest_ && !latest_->onWire) {
    const Clock::time_point enough = latest_->started + kOrderWait;
    if (now < enough) {
      may = false;
      if (enough < wake) wake = enough;
    }
  }
  return may;
}

void StatSender::StartFront() {
  Event event = std::move(queue_.front());
  queue_.pop_front();
  Request& request = requests_.emplace_back();
  request.started = Clock::now();
  try {
    request.thread = std::thread([this, event = std::move(event), &request] {
      Deliver(event, &request);
    });
  } catch (const std::system_error&) {
    // No thread for it: the event is lost, like one the end drops.
    requests_.pop_back();
    ++dropped_;
    return;
  }
  latest_ = &request;
}

void StatSender::Reap(std::unique_lock<std::mutex>& hold, bool all) {
  // The requests leave the list whole: a thread still open (the end) goes
  // on writing to its own Request until it returns, so each one lives
  // until its thread has been joined.
  std::list<Request> ended;
  for (auto it = requests_.begin(); it != requests_.end();) {
    auto next = std::next(it);
    if (all || it->done) {
      if (latest_ == &*it) latest_ = nullptr;
      ended.splice(ended.end(), requests_, it);
    }
    it = next;
  }
  if (ended.empty()) return;
  // A thread that is done only has to return; one still open (the end)
  // has been aborted and ends within about a second.
  hold.unlock();
  for (Request& request : ended) {
    if (request.thread.joinable()) request.thread.join();
  }
  ended.clear();
  hold.lock();
}

void StatSender::Dispatch() {
  tk::SetCurrentThreadName("Stat Sender Thread");
  std::unique_lock<std::mutex> hold(mutex_);
  while (!abort_.IsCancelled()) {
    Reap(hold, false);
    if (abort_.IsCancelled()) break;
    Clock::time_point wake = Clock::time_point::max();
    if (FrontMayStart(Clock::now(), wake)) {
      StartFront();
      continue;
    }
    // Every change that could let an event start (a new event, the end, a
    // request on the wire or ended) is made under the lock and notified;
    // `wake` covers what only time changes. Idle, the thread still looks
    // again every kIdleLook, so no wait of it is without a bound.
    changed_.wait_until(hold, std::min(wake, Clock::now() + kIdleLook));
  }
  // The end: the requests still open have been aborted with abort_.
  Reap(hold, true);
}

void StatSender::Deliver(const Event& event, Request* request) {
  const std::string url =
      ComposeStatUrl(endpoint_.host, event.context, event.context.appId.c_str(),
                     event.node.c_str(), event.fatherNode.c_str(), event.context.pos.c_str(),
                     event.unixSeconds, kSignText);
  int status = 0;
  std::string response;
  {
    HttpClient client(endpoint_.http);
    client.SetCancelFlag(&abort_);
    client.SetRequestHandler([this, request] {
      std::lock_guard<std::mutex> hold(mutex_);
      if (!request->onWire) {
        request->onWire = true;
        changed_.notify_all();
      }
    });
    client.InitLibCurl();  // without a handle the Get below fails harmlessly
    status = client.Get(url, response, std::wstring());
  }
  // The event's name and the outcome; the request itself (signature
  // included, never the signing text) is in the transfer trace.
  const bool answered = status >= 100;
  std::string outcome = answered ? FormatText("HTTP %d", status) : "no answer: " + response;
  LogLine(endpoint_.http.trace, FormatText("event \"%s\" (after \"%s\"): %s", event.node.c_str(),
                                          event.fatherNode.c_str(), outcome.c_str()));
  std::lock_guard<std::mutex> hold(mutex_);
  if (!answered && abort_.IsCancelled()) {
    ++dropped_;
  } else {
    ++sent_;
  }
  request->onWire = true;
  request->done = true;
  changed_.notify_all();
}
