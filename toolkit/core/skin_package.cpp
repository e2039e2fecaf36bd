#include "toolkit/core/skin_package.h"

#include <algorithm>
#include <cstring>

#include <minizip/unzip.h>

#include "toolkit/core/skin_path.h"

namespace tk {

// The archive bytes and a read position; minizip's I/O callbacks get a
// pointer to it as their stream.
struct ZipMemoryStream {
  std::string bytes;
  unsigned long position = 0;
};

namespace {

constexpr uLong kMaxEntrySize = 64ul * 1024 * 1024;

ZipMemoryStream& StreamOf(voidpf stream) { return *static_cast<ZipMemoryStream*>(stream); }

voidpf ZCALLBACK MemOpen(voidpf opaque, const char* /*filename*/, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  StreamOf(opaque).position = 0;
  return opaque;
}

uLong ZCALLBACK MemRead(voidpf, voidpf stream, void* buf, uLong size) {
  ZipMemoryStream& s = StreamOf(stream);
  if (s.position >= s.bytes.size()) return 0;
  uLong available = static_cast<uLong>(s.bytes.size() - s.position);
  uLong n = size < available ? size : available;
  std::memcpy(buf, s.bytes.data() + s.position, n);
  s.position += n;
  return n;
}

uLong ZCALLBACK MemWrite(voidpf, voidpf, const void*, uLong) { return 0; }

long ZCALLBACK MemTell(voidpf, voidpf stream) { return static_cast<long>(StreamOf(stream).position); }

long ZCALLBACK MemSeek(voidpf, voidpf stream, uLong offset, int origin) {
  ZipMemoryStream& s = StreamOf(stream);
  long long base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = static_cast<long long>(s.position); break;
    case ZLIB_FILEFUNC_SEEK_END: base = static_cast<long long>(s.bytes.size()); break;
    default: return -1;
  }
  long long target = base + static_cast<long long>(offset);
  if (target < 0 || static_cast<unsigned long long>(target) > s.bytes.size()) return -1;
  s.position = static_cast<unsigned long>(target);
  return 0;
}

int ZCALLBACK MemClose(voidpf, voidpf) { return 0; }
int ZCALLBACK MemError(voidpf, voidpf) { return 0; }

}  // namespace

SkinPackage::SkinPackage() = default;

std::unique_ptr<SkinPackage> SkinPackage::OpenFromMemory(const void* data, std::size_t size,
                                                         const std::string& password) {
  if (!data || size == 0) return nullptr;
  std::unique_ptr<SkinPackage> package(new SkinPackage());
  package->stream_ = std::make_unique<ZipMemoryStream>();
  package->stream_->bytes.assign(static_cast<const char*>(data), size);
  package->password_ = password;

  zlib_filefunc_def io{};
  io.zopen_file = MemOpen;
  io.zread_file = MemRead;
  io.zwrite_file = MemWrite;
  io.ztell_file = MemTell;
  io.zseek_file = MemSeek;
  io.zclose_file = MemClose;
  io.zerror_file = MemError;
  io.opaque = package->stream_.get();

  unzFile zip = unzOpen2("skin-package", &io);
  if (!zip) return nullptr;
  package->archive_ = zip;

  for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
    // The name is asked for at its stored length: minizip copies at most
    // the buffer's size and adds no terminator when the name fills it.
    unz_file_info info;
    if (unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) continue;
    std::string raw(info.size_filename, '\0');
    if (!raw.empty() &&
        unzGetCurrentFileInfo(zip, &info, &raw[0], static_cast<uLong>(raw.size()), nullptr, 0,
                              nullptr, 0) != UNZ_OK) {
      continue;
    }
    raw.resize(std::strlen(raw.c_str()));  // a name with a NUL ends there, as before
    if (!raw.empty() && (raw.back() == '/' || raw.back() == '\\')) continue;  // a folder
    unz_file_pos pos;
    if (unzGetFilePos(zip, &pos) != UNZ_OK) continue;
    package->entries_[NormalizePackagePath(raw)] = {pos.pos_in_zip_directory, pos.num_of_file};
  }
  return package;
}

std::vector<std::string> SkinPackage::EntryPaths() const {
  std::vector<std::string> paths;
  for (const auto& entry : entries_) paths.push_back(entry.first);
  return paths;
}

SkinPackage::~SkinPackage() {
  if (archive_) unzClose(static_cast<unzFile>(archive_));
}

std::optional<std::string> SkinPackage::ReadFile(const std::string& path) const {
  auto it = entries_.find(NormalizePackagePath(path));
  if (it == entries_.end()) return std::nullopt;
  unzFile zip = static_cast<unzFile>(archive_);
  unz_file_pos pos{it->second.first, it->second.second};
  if (unzGoToFilePos(zip, &pos) != UNZ_OK) return std::nullopt;
  unz_file_info info;
  if (unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return std::nullopt;
  // Stored and deflated entries only: minizip hands out the raw bytes of
  // any other method. A skin entry is small; a larger size is a lie.
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) return std::nullopt;
  if (info.uncompressed_size > kMaxEntrySize) return std::nullopt;
  int rc = password_.empty() ? unzOpenCurrentFile(zip)
                             : unzOpenCurrentFilePassword(zip, password_.c_str());
  if (rc != UNZ_OK) return std::nullopt;
  // Grown as data arrives, never beyond the declared size.
  std::string out;
  std::vector<char> buffer(64 * 1024);
  bool ok = true;
  for (;;) {
    int got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (got < 0 || out.size() + static_cast<std::size_t>(got) > info.uncompressed_size) {
      ok = false;
      break;
    }
    if (got == 0) break;
    out.append(buffer.data(), static_cast<std::size_t>(got));
  }
  // Closing checks the CRC once the whole entry has been read.
  if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
  if (!ok || out.size() != info.uncompressed_size) return std::nullopt;
  return out;
}

}  // namespace tk
