#include "install/online/download_cache.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "install/files/cache_files.h"
#include "net/md5.h"
#include "sys/text.h"

namespace {

constexpr std::size_t kCopyChunk = 1024 * 1024;
constexpr std::int64_t kMetaLimit = 64 * 1024;

bool EndsWith(const std::wstring& text, const wchar_t* suffix) {
  const std::wstring tail(suffix);
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Copies `count` bytes from `from` to `to`; false on a short read or write.
bool CopyBytes(std::FILE* from, std::FILE* to, std::int64_t count) {
  std::vector<char> buffer(kCopyChunk);
  while (count > 0) {
    const std::size_t want =
        count < static_cast<std::int64_t>(buffer.size()) ? static_cast<std::size_t>(count)
                                                         : buffer.size();
    if (std::fread(buffer.data(), 1, want, from) != want) return false;
    if (std::fwrite(buffer.data(), 1, want, to) != want) return false;
    count -= static_cast<std::int64_t>(want);
  }
  return std::fflush(to) == 0;
}

struct Meta {
  std::string url;
  std::string validator;
  std::int64_t received = -1;
  std::int64_t total = -1;
};

std::string FormatMeta(const Meta& meta) {
  return meta.url + "\n" + meta.validator + "\n" + std::to_string(meta.received) + "\n" +
         std::to_string(meta.total) + "\n";
}

// Takes the line that starts at `at` (without its LF) and moves `at` past
// it; false when nothing is left. Plain string work: a string stream would
// bring the C++ locale machinery into the installer, a large part of its
// size.
bool NextLine(const std::string& text, std::size_t& at, std::string& line) {
  if (at >= text.size()) return false;
  const std::size_t end = text.find('\n', at);
  line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  at = end == std::string::npos ? text.size() : end + 1;
  return true;
}

bool ParseMeta(const std::string& text, Meta& meta) {
  std::size_t at = 0;
  std::string received, total;
  if (!NextLine(text, at, meta.url) || !NextLine(text, at, meta.validator) ||
      !NextLine(text, at, received) || !NextLine(text, at, total)) {
    return false;
  }
  char* end = nullptr;
  meta.received = std::strtoll(received.c_str(), &end, 10);
  if (*end) return false;
  meta.total = std::strtoll(total.c_str(), &end, 10);
  return !*end && meta.received > 0 && !meta.validator.empty();
}

}  // namespace

std::unique_ptr<DownloadCache> DownloadCache::Open(const std::wstring& folder) {
  if (folder.empty() || !PrepareOwnFolder(folder)) return nullptr;
  std::unique_ptr<DownloadCache> cache(new DownloadCache(folder));
  cache->RemoveStale();
  return cache;
}

std::wstring DownloadCache::EntryPath(const std::string& url, const wchar_t* suffix) const {
  return folder_ + Utf8ToWide(Md5Hex(url)) + suffix;
}

void DownloadCache::RemoveStale() {
  for (const std::wstring& name : ListFolder(folder_)) {
    if (!EndsWith(name, L".part") && !EndsWith(name, L".meta")) continue;
    std::int64_t age = 0;
    const bool ours = static_cast<bool>(OpenOwnFileForReading(folder_ + name, age));
    if (ours && age > kMaxAgeSeconds) RemoveFile(folder_ + name);
  }
}

DownloadResume DownloadCache::Restore(const std::string& url, const std::wstring& target) {
  RemoveFile(target);
  const std::wstring metaPath = EntryPath(url, L".meta");
  const std::wstring partPath = EntryPath(url, L".part");
  std::int64_t metaAge = 0;
  std::int64_t partAge = 0;
  ScopedFile metaFile = OpenOwnFileForReading(metaPath, metaAge);
  ScopedFile partFile = OpenOwnFileForReading(partPath, partAge);
  Meta meta;
  bool usable = metaFile && partFile && metaAge <= kMaxAgeSeconds && partAge <= kMaxAgeSeconds;
  if (usable) {
    const std::optional<std::string> text =
        ReadOpenFile(metaFile.get(), static_cast<std::size_t>(kMetaLimit));
    usable = text && ParseMeta(*text, meta) && meta.url == url &&
             QueryOpenFileLength(partFile.get()) == meta.received &&
             (meta.total < 0 || meta.received <= meta.total);
  }
  DownloadResume resume;
  if (usable) {
    ScopedFile out = OpenFile(target, "wb");
    if (out && CopyBytes(partFile.get(), out.get(), meta.received) &&
        std::fclose(out.release()) == 0) {
      resume.received = meta.received;
      resume.total = meta.total;
      resume.validator = meta.validator;
      return resume;
    }
    RemoveFile(target);
    return resume;
  }
  // Not ours to read, too old, or not what it claims: gone, so that ours
  // can take the names.
  metaFile.reset();
  partFile.reset();
  Forget(url);
  return resume;
}

void DownloadCache::Keep(const std::string& url, const std::wstring& part,
                         const DownloadResume& resume) {
  Forget(url);
  if (!resume.CanResume()) return;
  ScopedFile from = OpenFile(part, "rb");
  if (!from || QueryOpenFileLength(from.get()) < resume.received) return;
  const std::wstring partPath = EntryPath(url, L".part");
  ScopedFile to = CreateOwnFile(partPath);
  if (!to || !CopyBytes(from.get(), to.get(), resume.received) ||
      std::fclose(to.release()) != 0) {
    RemoveFile(partPath);
    return;
  }
  // The record last: without it the bytes are never used.
  const std::string text = FormatMeta({url, resume.validator, resume.received, resume.total});
  const std::wstring metaPath = EntryPath(url, L".meta");
  ScopedFile meta = CreateOwnFile(metaPath);
  if (!meta || std::fwrite(text.data(), 1, text.size(), meta.get()) != text.size() ||
      std::fclose(meta.release()) != 0) {
    Forget(url);
  }
}

void DownloadCache::Forget(const std::string& url) {
  RemoveFile(EntryPath(url, L".meta"));
  RemoveFile(EntryPath(url, L".part"));
}
