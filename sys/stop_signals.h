// Stop requests the system delivers from outside: on Linux SIGTERM (a
// service manager, `kill`), SIGINT (Ctrl+C) and SIGHUP (the terminal went
// away). While a StopSignals lives, each such signal is caught instead of
// ending the process and its handler runs on a watcher thread of its own,
// where it may log, lock and post (a signal handler proper could do none
// of that). On Windows nothing is watched: a GUI program gets no console
// control events, and the end of a session comes as a window message.
//
// Thread: make and destroy on one thread (the program's entry), at most
// one at a time; SetHandler from any thread. The watcher thread ends with
// the object. A program this process starts gets the signals' default
// dispositions back, as exec gives every caught signal.
#pragma once

#include <functional>
#include <mutex>
#include <thread>

class StopSignals {
 public:
  // `name` is the signal's name, such as "SIGTERM".
  using Handler = std::function<void(const char* name)>;

  explicit StopSignals(Handler handler);
  // The signals' earlier dispositions come back; then the thread ends.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Replaces the handler; returns once no call of the old one runs.
  void SetHandler(Handler handler);

 private:
  void Watch();

  std::mutex lock_;  // guards handler_ and its calls
  Handler handler_;
  std::thread watcher_;
};
