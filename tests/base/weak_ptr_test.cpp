/*
 * Checks that weak pointers turn null when their factory is destroyed or invalidates them, and
 * that tasks bound to a dead object are skipped. The factory is a member of the object it points
 * to, so it ends with the object.
 */
#include "toolkit/base/weak_ptr.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "toolkit/base/message_loop.h"

namespace {

struct Base {
  virtual ~Base() = default;
  int calls = 0;
};

struct Derived : Base {
  tk::WeakPtrFactory<Derived> weakFactory{this};
};

TEST(WeakPtrTest, ExpiresWithTheFactoryAndConvertsToABase) {
  auto object = std::make_unique<Derived>();
  tk::WeakPtr<Derived> weak = object->weakFactory.GetWeakPtr();
  tk::WeakPtr<Base> base = weak;
  tk::WeakPtr<Base> copy = base;
  EXPECT_EQ(weak.get(), object.get());
  EXPECT_EQ(base.get(), object.get());
  EXPECT_TRUE(copy);
  object.reset();
  EXPECT_EQ(weak.get(), nullptr);
  EXPECT_EQ(base.get(), nullptr);
  EXPECT_FALSE(copy);
  EXPECT_FALSE(tk::WeakPtr<Base>());
  EXPECT_FALSE(tk::WeakPtr<Base>(nullptr));
}

TEST(WeakPtrTest, InvalidateDropsOnlyThePointersHandedOutBefore) {
  Derived object;
  tk::WeakPtr<Derived> before = object.weakFactory.GetWeakPtr();
  object.weakFactory.InvalidateWeakPtrs();
  // The factory stays usable: pointers taken after the invalidation are valid again.
  tk::WeakPtr<Derived> after = object.weakFactory.GetWeakPtr();
  EXPECT_FALSE(before);
  EXPECT_EQ(after.get(), &object);
}

// The install job's pattern: the task is bound on one thread, copied to a
// worker, posted back and run on the object's thread, where the object
// may have been destroyed in between.
TEST(WeakPtrTest, BoundTaskRunsOnlyWhileTheObjectLives) {
  tk::TaskLoop loop;
  auto kept = std::make_unique<Derived>();
  auto gone = std::make_unique<Derived>();
  tk::Task keptTask = tk::BindWeak(tk::WeakPtr<Base>(kept->weakFactory.GetWeakPtr()),
                                   [](Base& b) { ++b.calls; });
  tk::Task goneTask = tk::BindWeak(gone->weakFactory.GetWeakPtr(),
                                   [] { FAIL() << "ran after destruction"; });
  gone.reset();
  std::thread worker([&] {
    loop.PostTask(keptTask);
    loop.PostTask(goneTask);
    loop.PostTask(keptTask);
    // Quit is posted last, since the loop drops whatever is still queued when it is told to quit.
    loop.PostTask([&] { loop.Quit(); });
  });
  loop.Run();
  worker.join();
  // The two posts of keptTask each add one; goneTask, queued between them, is skipped without
  // stopping the loop.
  EXPECT_EQ(kept->calls, 2);
}

}  // namespace
