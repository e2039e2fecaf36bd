// The main of every test program: the tests run in a user environment of
// their own (ScopedUserEnvironment), never in the user's.
#include <gtest/gtest.h>

#include "tests/test_environment.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  ScopedUserEnvironment environment;
  return RUN_ALL_TESTS();
}
