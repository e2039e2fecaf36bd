// A small ZIP writer for tests: builds archives with exactly the names,
// attributes and extra fields a test wants, hostile ones included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZipEntry {
  std::string name;  // stored bytes, used verbatim
  std::string data;
  bool deflate = false;
  unsigned madeBy = 0;                   // host system byte: 0 DOS, 3 Unix
  std::uint32_t externalAttributes = 0;  // low byte DOS bits, high half Unix mode
  std::uint32_t dosDateTime = 0x58a16000;  // 2024-05-01 12:00:00
  std::string centralExtra;
  bool corruptCrc = false;
};

class ZipWriter {
 public:
  ZipWriter& Add(ZipEntry entry);
  ZipWriter& AddFile(const std::string& name, const std::string& data);
  ZipWriter& AddFolder(const std::string& name);  // name should end in '/'
  // The whole archive.
  std::string Bytes() const;
  bool Save(const std::wstring& path) const;

 private:
  std::vector<ZipEntry> entries_;
};

// An extended timestamp field (0x5455) holding only the modification time.
std::string ExtendedTimestamp(std::uint32_t modified);
