/*
 * Checks that two guards of one name in the same process see each other, and that the name is free
 * again once both are destroyed.
 */
#include "app/instance_guard.h"

#include <gtest/gtest.h>

#include "product/profile.h"

namespace {

TEST(InstanceGuardTest, SecondGuardSeesTheFirst) {
  {
    SingleInstanceGuard first(L"InstallerGuardTest");
    ASSERT_FALSE(first.AlreadyRunning());
    SingleInstanceGuard second(L"InstallerGuardTest");
    EXPECT_TRUE(second.AlreadyRunning());
  }
  // Released with the first guard.
  SingleInstanceGuard again(L"InstallerGuardTest");
  EXPECT_FALSE(again.AlreadyRunning());
}

}  // namespace
