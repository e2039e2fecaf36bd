// What the tests of the stream reader and of the streaming extraction
// share: a package of items of every kind, a snapshot of a tree with the
// metadata the system keeps, and folders in a temporary folder of the
// test's own with the random-access extraction of a package as the
// reference the stream must match.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>

#include "sys/files.h"
#include "sys/path.h"
#include "tests/install/zip_writer.h"
#include "tests/test_environment.h"

namespace stream_fixture {

// Every entry below `root`: kind, content and, where the system keeps
// them, permission bits and modification time.
std::map<std::string, std::string> Snapshot(const std::wstring& root);

// `size` bytes from a generator seeded with `seed`, of a few letters when
// `compressible`.
std::string Bytes(std::size_t size, unsigned seed, bool compressible);

// Items of every kind: stored, deflated and Zstandard, both descriptor forms, zip64
// fields, folders (given and implied), empty files, a name that comes
// twice, items larger than the stream's buffer, Unix modes and times (in
// the directory only, as archivers write them).
ZipWriter MixedPackage();

class StreamFixture : public ::testing::Test {
 protected:
  std::wstring Folder(const std::wstring& name) {
    std::wstring folder = temp_.path() + name + kPathSeparator;
    EXPECT_TRUE(CreateSingleDirectory(folder));
    return folder;
  }
  std::wstring Save(const std::string& bytes, const std::wstring& name = L"package.zip") {
    std::wstring path = temp_.path() + name;
    EXPECT_TRUE(WriteFileBytes(path, bytes));
    return path;
  }
  // Where ExtractPackage puts the same package.
  std::map<std::string, std::string> Reference(const std::wstring& package);

  ScopedTempDir temp_;
  int references_ = 0;
};

}  // namespace stream_fixture
