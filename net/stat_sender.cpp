#include "net/stat_sender.h"

#include <ctime>
#include <utility>

#include "app/profile.h"
#include "net/http_client.h"
#include "sys/text.h"
#include "toolkit/base/thread_name.h"

StatSender::StatSender(StatEndpoint endpoint)
    : endpoint_(std::move(endpoint)), thread_([this] { Run(); }) {}

StatSender::~StatSender() {
  if (thread_.joinable()) Shutdown(std::chrono::milliseconds(0));
}

void StatSender::Send(const InstallContext& ctx, const std::string& node,
                      const std::string& father_node, std::chrono::milliseconds delay) {
  Event event;
  event.context = ctx;
  event.node = node;
  event.fatherNode = father_node;
  // The moment the event stands for, not the moment a slow queue lets it go.
  event.unixSeconds = static_cast<long long>(std::time(nullptr)) +
                      std::chrono::duration_cast<std::chrono::seconds>(delay).count();
  event.due = std::chrono::steady_clock::now() + delay;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (draining_) return;
    queue_.push_back(std::move(event));
  }
  changed_.notify_all();
}

void StatSender::Shutdown(std::chrono::milliseconds drain) {
  const auto deadline = std::chrono::steady_clock::now() + drain;
  {
    std::unique_lock<std::mutex> hold(mutex_);
    draining_ = true;
    changed_.notify_all();
    changed_.wait_until(hold, deadline, [this] { return queue_.empty() && !busy_; });
    dropped_ += static_cast<int>(queue_.size());
    queue_.clear();
    // Under the lock: the thread reads the flag in its wait's predicate,
    // and a flag set between that check and its sleep would never wake it.
    abort_.Cancel();
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

int StatSender::SentCount() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return sent_;
}

int StatSender::DroppedCount() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return dropped_;
}

void StatSender::Run() {
  tk::SetCurrentThreadName("Stat Sender Thread");
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    // Wait for an event that is due (every delay ends once draining), or
    // for the end.
    changed_.wait(hold, [this] { return abort_.IsCancelled() || !queue_.empty(); });
    if (abort_.IsCancelled()) return;
    if (!draining_) {
      auto due = queue_.front().due;
      if (changed_.wait_until(hold, due, [this] { return draining_ || abort_.IsCancelled(); })) {
        if (abort_.IsCancelled()) return;
      }
    }
    Event event = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    hold.unlock();
    {
      const std::string url =
          ComposeStatUrl(endpoint_.host, event.context, event.context.appId.c_str(),
                         event.node.c_str(), event.fatherNode.c_str(), event.context.pos.c_str(),
                         event.unixSeconds, kSignText);
      HttpClient client(endpoint_.http);
      client.SetCancelFlag(&abort_);
      client.InitLibCurl();  // without a handle the Get below fails harmlessly
      std::string response;
      int status = client.Get(url, response, std::wstring());
      // The event's name and the outcome; the request itself (signature
      // included, never the signing text) is in the transfer trace.
      std::string outcome =
          status >= 100 ? FormatText("HTTP %d", status) : "no answer: " + response;
      LogLine(endpoint_.http.trace, FormatText("event \"%s\" (after \"%s\"): %s", event.node.c_str(),
                                              event.fatherNode.c_str(), outcome.c_str()));
    }
    hold.lock();
    busy_ = false;
    ++sent_;
    changed_.notify_all();
  }
}
