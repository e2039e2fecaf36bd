// What the Linux tests of the install engine look at in a file, and the
// links they plant.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "sys/text.h"

// The entry at `path` itself (a link is not followed); all zero when there
// is none.
inline struct stat StatOf(const std::wstring& path) {
  struct stat st {};
  lstat(WideToUtf8(path).c_str(), &st);
  return st;
}

// A symbolic link at `at` to `target`; the test fails when it cannot be
// made.
inline void Link(const std::wstring& target, const std::wstring& at) {
  ASSERT_EQ(::symlink(WideToUtf8(target).c_str(), WideToUtf8(at).c_str()), 0) << WideToUtf8(at);
}
