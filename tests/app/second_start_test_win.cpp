// The installer's guard is the named mutex; a second guard in another
// process sees it just as one in this process does (InstanceGuardTest).
#include <gtest/gtest.h>

#include <windows.h>

#include "app/instance_guard.h"
#include "product/profile.h"

namespace {

TEST(SecondStartTest, NamedMutexIsVisibleByName) {
  SingleInstanceGuard running(kInstanceMutexName);
  ASSERT_FALSE(running.AlreadyRunning());
  HANDLE other = OpenMutexW(SYNCHRONIZE, FALSE, kInstanceMutexName);
  EXPECT_NE(other, nullptr);
  if (other) CloseHandle(other);
}

}  // namespace
