#include "toolkit/core/skin_package.h"

#include <cstring>

#include <zlib.h>

#include "toolkit/core/skin_path.h"

namespace tk {

namespace {

constexpr std::uint32_t kMaxEntrySize = 64u * 1024 * 1024;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kCentralRecordSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;

unsigned Get16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
std::uint32_t Get32(const std::string& b, std::size_t at) {
  return Get16(b, at) | static_cast<std::uint32_t>(Get16(b, at + 2)) << 16;
}

// The last end record of the archive: the comment after it is at most
// 65,535 bytes long.
std::optional<std::size_t> FindEndRecord(const std::string& b) {
  if (b.size() < kEndRecordSize) return std::nullopt;
  const std::size_t lowest = b.size() - kEndRecordSize > 0xFFFF ? b.size() - kEndRecordSize - 0xFFFF : 0;
  for (std::size_t at = b.size() - kEndRecordSize + 1; at-- > lowest;) {
    if (Get32(b, at) == 0x06054b50) return at;
  }
  return std::nullopt;
}

}  // namespace

SkinPackage::SkinPackage() = default;
SkinPackage::~SkinPackage() = default;

std::unique_ptr<SkinPackage> SkinPackage::OpenFromMemory(const void* data, std::size_t size,
                                                         const std::string& password) {
  if (!data || size == 0) return nullptr;
  std::unique_ptr<SkinPackage> package(new SkinPackage());
  std::string& b = package->bytes_;
  b.assign(static_cast<const char*>(data), size);
  package->password_ = !password.empty();

  const std::optional<std::size_t> end = FindEndRecord(b);
  if (!end) return nullptr;
  const unsigned disk = Get16(b, *end + 4), directoryDisk = Get16(b, *end + 6);
  const unsigned onDisk = Get16(b, *end + 8), count = Get16(b, *end + 10);
  const std::uint32_t directorySize = Get32(b, *end + 12), directoryOffset = Get32(b, *end + 16);
  // One disk only; the all-ones values are zip64's, which a skin never needs.
  if (disk != 0 || directoryDisk != 0 || onDisk != count) return nullptr;
  if (count == 0xFFFF || directorySize == 0xFFFFFFFFu || directoryOffset == 0xFFFFFFFFu) return nullptr;
  if (static_cast<std::uint64_t>(directoryOffset) + directorySize > *end) return nullptr;
  // Bytes before the archive (the directory lies later than it says) move
  // every offset by the same amount.
  const std::uint64_t base = *end - (static_cast<std::uint64_t>(directoryOffset) + directorySize);

  std::size_t at = static_cast<std::size_t>(base + directoryOffset);
  for (unsigned i = 0; i < count; ++i) {
    // A broken record ends the directory; the entries before it stay.
    if (at + kCentralRecordSize > *end || Get32(b, at) != 0x02014b50) break;
    const std::size_t nameLength = Get16(b, at + 28);
    const std::size_t recordEnd = at + kCentralRecordSize + nameLength + Get16(b, at + 30) + Get16(b, at + 32);
    if (recordEnd > *end) break;
    Entry entry;
    entry.flags = Get16(b, at + 8);
    entry.method = Get16(b, at + 10);
    entry.crc = Get32(b, at + 16);
    entry.compressedSize = Get32(b, at + 20);
    entry.size = Get32(b, at + 24);
    entry.localHeader = base + Get32(b, at + 42);
    entry.nameLength = nameLength;
    std::string raw = b.substr(at + kCentralRecordSize, nameLength);
    raw.resize(std::strlen(raw.c_str()));  // a name with a NUL ends there
    at = recordEnd;
    if (!raw.empty() && (raw.back() == '/' || raw.back() == '\\')) continue;  // a folder
    package->entries_[NormalizePackagePath(raw)] = entry;
  }
  return package;
}

std::vector<std::string> SkinPackage::EntryPaths() const {
  std::vector<std::string> paths;
  for (const auto& entry : entries_) paths.push_back(entry.first);
  return paths;
}

std::optional<std::string> SkinPackage::ReadFile(const std::string& path) const {
  auto it = entries_.find(NormalizePackagePath(path));
  if (it == entries_.end()) return std::nullopt;
  const Entry& e = it->second;
  // Stored and deflated entries only, never encrypted ones. A skin entry is
  // small; a larger size is a lie.
  if (password_ || (e.flags & 1) != 0) return std::nullopt;
  if (e.method != 0 && e.method != Z_DEFLATED) return std::nullopt;
  if (e.size > kMaxEntrySize) return std::nullopt;
  // The local header must name the same method, and the same CRC and sizes
  // unless they follow the data.
  const std::string& b = bytes_;
  if (e.localHeader + kLocalHeaderSize > b.size()) return std::nullopt;
  const std::size_t local = static_cast<std::size_t>(e.localHeader);
  if (Get32(b, local) != 0x04034b50 || Get16(b, local + 8) != e.method) return std::nullopt;
  if (Get16(b, local + 26) != e.nameLength) return std::nullopt;
  if ((e.flags & 8) == 0 && (Get32(b, local + 14) != e.crc || Get32(b, local + 18) != e.compressedSize ||
                             Get32(b, local + 22) != e.size)) {
    return std::nullopt;
  }
  const std::uint64_t dataStart = e.localHeader + kLocalHeaderSize + e.nameLength + Get16(b, local + 28);
  if (dataStart + e.compressedSize > b.size()) return std::nullopt;
  const char* in = b.data() + dataStart;

  std::string out;
  if (e.method == 0) {
    if (e.compressedSize != e.size) return std::nullopt;
    out.assign(in, e.size);
  } else {
    // Never more than the declared size comes out; one byte of room more
    // tells a stream that would write past it.
    out.resize(static_cast<std::size_t>(e.size) + 1);
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    z.avail_in = e.compressedSize;
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    const uLong produced = z.total_out;
    inflateEnd(&z);
    if (rc != Z_STREAM_END || produced != e.size) return std::nullopt;
    out.resize(e.size);
  }
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size()));
  if (crc != e.crc) return std::nullopt;
  return out;
}

}  // namespace tk
