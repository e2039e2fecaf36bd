// The plain task loop of the worker thread keeps the message-loop contract.
#include "toolkit/base/message_loop.h"

#include <memory>

#include "tests/base/message_loop_contract.h"

namespace {

struct PlainLoop {
  std::unique_ptr<tk::MessageLoop> Create() { return std::make_unique<tk::TaskLoop>(); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(TaskLoop, MessageLoopContract, PlainLoop);

}  // namespace
