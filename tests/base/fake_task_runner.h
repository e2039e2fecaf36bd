// A task runner for tests: each request goes to the function the test set
// (none set: the request is dropped), so a test decides when tasks run.
#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include "toolkit/base/task_runner.h"

struct FakeTaskRunner : tk::TaskRunner {
  std::function<void(tk::Task)> post;
  std::function<void(tk::Task, std::chrono::milliseconds)> postDelayed;
  std::function<void()> quit;

  void PostTask(tk::Task task) override {
    if (post) post(std::move(task));
  }
  void PostDelayedTask(tk::Task task, std::chrono::milliseconds delay) override {
    if (postDelayed) postDelayed(std::move(task), delay);
  }
  void Quit() override {
    if (quit) quit();
  }
};
