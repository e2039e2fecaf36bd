#include "install/registration/installed_version.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

#include "install/registration/previous_install.h"
#include "install/registration/registration.h"
#include "install/transaction/staging_area.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/registry.h"
#include "sys/text.h"

namespace {

constexpr std::size_t kReadBlock = 256 * 1024;

bool FileIsRecorded(const std::wstring& path, const InstalledFile& file) {
  if (QueryFileSize(path) != static_cast<std::int64_t>(file.size)) return false;
  ScopedFile in = OpenFile(path, "rb");
  if (!in) return false;
  std::vector<unsigned char> block(kReadBlock);
  uLong crc = crc32(0, nullptr, 0);
  std::uint64_t total = 0;
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), in.get());
    crc = crc32(crc, block.data(), static_cast<uInt>(got));
    total += got;
    if (got < block.size()) break;
  }
  return !std::ferror(in.get()) && total == file.size && static_cast<std::uint32_t>(crc) == file.crc32;
}

}  // namespace

std::string InstalledVersion(const std::wstring& installDir) {
  const std::string key = UninstallKeyPath();
  const std::wstring folder =
      InstallDirFromEntry(ReadRegistryWideText(RegistryHive::kCurrentUser, key, "InstallLocation"),
                          ReadRegistryWideText(RegistryHive::kCurrentUser, key, "UninstallString"));
  if (folder.empty() || !SamePath(folder, installDir) || !ReadInstalledFiles(installDir)) return {};
  return WideToUtf8(ReadRegistryWideText(RegistryHive::kCurrentUser, key, "DisplayVersion"));
}

bool InstalledFilesIntact(const std::wstring& installDir, const InstalledFiles& record) {
  for (const InstalledFile& file : record.files) {
    if (!FileIsRecorded(installDir + NativeRelativePath(file.path), file)) return false;
  }
  return true;
}

bool InstalledFilesIntact(const std::wstring& installDir) {
  const std::optional<InstalledFiles> record = ReadInstalledFiles(installDir);
  return record && InstalledFilesIntact(installDir, *record);
}
