#include "ui/install_location.h"

#include "sys/os.h"
#include "sys/text.h"

std::wstring FormatFreeSpace(std::uint64_t bytes) {
  const double b = static_cast<double>(bytes);
  const double k = 1.0 / 1024;
  // The limits are strict: exactly 1073741824 bytes falls through to "1024.00 MB", while 1536
  // gives "1.50 KB".
  if (bytes > 1073741824ull) return FormatWideText(L"%.2f GB", static_cast<double>(static_cast<float>(b * k * k * k)));
  if (bytes > 1048576ull) return FormatWideText(L"%.2f MB", static_cast<double>(static_cast<float>(b * k * k)));
  if (bytes > 1024ull) return FormatWideText(L"%.2f KB", static_cast<double>(static_cast<float>(b * k)));
  return FormatWideText(L"%.2f B", static_cast<double>(static_cast<float>(b)));
}

std::optional<std::uint64_t> FreeSpaceBytesFor(const std::wstring& install_dir) {
  std::uint64_t bytes = 0;
  if (!QueryFreeSpace(FreeSpaceProbePath(install_dir), &bytes)) return std::nullopt;
  return bytes;
}

std::wstring FreeSpaceTextFor(const std::wstring& install_dir) {
  const std::optional<std::uint64_t> bytes = FreeSpaceBytesFor(install_dir);
  if (!bytes) return L"\u672a\u77e5";  // 未知
  return FormatFreeSpace(*bytes);
}
