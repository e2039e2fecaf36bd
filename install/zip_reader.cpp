#include "install/zip_reader.h"

#include <minizip/unzip.h>  // the same path on every platform

#include <cstdio>
#include <cstring>
#include <vector>

#include "install/item_name.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/text.h"

namespace {

// Extraction result codes; any non-zero value means the item is not (or
// not completely) written.
enum ExtractCode {
  kExtracted = 0,
  kNoItem = 1,          // the index cannot be reached
  kFolderFailed = 2,    // a folder on the path cannot be created
  kCreateFailed = 3,    // the file cannot be created (in use, read-only ...)
  kReadFailed = 4,      // damaged or encrypted item data
  kWriteFailed = 5,     // disk full or similar
  kChecksumFailed = 6,  // content does not match its CRC
};

constexpr std::size_t kCopyBufferSize = 16 * 1024;
constexpr std::uint16_t kExtendedTimestampId = 0x5455;

// File functions for minizip that open the archive through OpenFile, so
// wide paths work on every platform. The name minizip passes along is the
// UTF-8 form of the path.
voidpf ZCALLBACK OpenArchiveFile(voidpf, const char* filename, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  return OpenFile(Utf8ToWide(filename), "rb").release();
}

uLong ZCALLBACK ReadArchiveFile(voidpf, voidpf stream, void* buf, uLong size) {
  return static_cast<uLong>(std::fread(buf, 1, size, static_cast<std::FILE*>(stream)));
}

uLong ZCALLBACK WriteArchiveFile(voidpf, voidpf, const void*, uLong) { return 0; }

long ZCALLBACK TellArchiveFile(voidpf, voidpf stream) {
  return std::ftell(static_cast<std::FILE*>(stream));
}

long ZCALLBACK SeekArchiveFile(voidpf, voidpf stream, uLong offset, int origin) {
  int whence = SEEK_SET;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) whence = SEEK_CUR;
  if (origin == ZLIB_FILEFUNC_SEEK_END) whence = SEEK_END;
  return std::fseek(static_cast<std::FILE*>(stream), static_cast<long>(offset), whence) == 0 ? 0 : -1;
}

int ZCALLBACK CloseArchiveFile(voidpf, voidpf stream) {
  return std::fclose(static_cast<std::FILE*>(stream));
}

int ZCALLBACK ArchiveFileError(voidpf, voidpf stream) {
  return std::ferror(static_cast<std::FILE*>(stream));
}

std::uint32_t Little32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The extended timestamp field (0x5455): flags, then modification, access
// and creation times (32-bit UTC seconds) for each flag bit set, as far as
// the field holds them (the central copy usually carries only the first).
void ReadExtendedTimestamp(const std::vector<unsigned char>& extra, ItemMetadata* meta) {
  std::size_t at = 0;
  while (at + 4 <= extra.size()) {
    unsigned id = extra[at] | (extra[at + 1] << 8);
    std::size_t size = extra[at + 2] | (extra[at + 3] << 8);
    std::size_t body = at + 4;
    if (body + size > extra.size()) return;
    if (id == kExtendedTimestampId && size >= 1) {
      unsigned flags = extra[body];
      std::size_t field = body + 1;
      std::size_t end = body + size;
      auto next = [&](std::int64_t* out) {
        if (field + 4 > end) return false;
        *out = static_cast<std::int32_t>(Little32(&extra[field]));
        field += 4;
        return true;
      };
      if ((flags & 1) && next(&meta->modifiedUnix)) meta->hasUnixTimes = true;
      if ((flags & 2) && meta->hasUnixTimes) meta->hasAccessed = next(&meta->accessedUnix);
      if ((flags & 4) && meta->hasUnixTimes) meta->hasCreated = next(&meta->createdUnix);
      return;
    }
    at = body + size;
  }
}

// An archive with no items is only its end record, at offset 0, where
// minizip's backward search for that record never looks.
bool IsEmptyArchive(const std::wstring& path) {
  ScopedFile file = OpenFile(path, "rb");
  unsigned char head[22];
  if (!file || std::fread(head, 1, sizeof head, file.get()) != sizeof head) return false;
  return Little32(head) == 0x06054b50 && head[8] == 0 && head[9] == 0 && head[10] == 0 &&
         head[11] == 0;
}

}  // namespace

std::unique_ptr<ZipReader> ZipReader::Open(const std::wstring& path) {
  zlib_filefunc_def functions;
  functions.zopen_file = OpenArchiveFile;
  functions.zread_file = ReadArchiveFile;
  functions.zwrite_file = WriteArchiveFile;
  functions.ztell_file = TellArchiveFile;
  functions.zseek_file = SeekArchiveFile;
  functions.zclose_file = CloseArchiveFile;
  functions.zerror_file = ArchiveFileError;
  functions.opaque = nullptr;
  unzFile handle = unzOpen2(WideToUtf8(path).c_str(), &functions);
  if (!handle) {
    if (IsEmptyArchive(path)) return std::unique_ptr<ZipReader>(new ZipReader(nullptr, 0));
    return nullptr;
  }
  unz_global_info info;
  if (unzGetGlobalInfo(handle, &info) != UNZ_OK) {
    unzClose(handle);
    return nullptr;
  }
  return std::unique_ptr<ZipReader>(new ZipReader(handle, static_cast<int>(info.number_entry)));
}

ZipReader::ZipReader(void* handle, int count) : handle_(handle), count_(count) {}

ZipReader::~ZipReader() {
  if (handle_) unzClose(static_cast<unzFile>(handle_));
}

bool ZipReader::Seek(int index) {
  if (index < 0 || index >= count_) return false;
  if (index == current_) return true;
  unzFile zip = static_cast<unzFile>(handle_);
  if (index == current_ + 1 && current_ >= 0) {
    if (unzGoToNextFile(zip) != UNZ_OK) {
      current_ = -1;
      return false;
    }
    current_ = index;
    return true;
  }
  if (unzGoToFirstFile(zip) != UNZ_OK) {
    current_ = -1;
    return false;
  }
  for (current_ = 0; current_ < index; ++current_) {
    if (unzGoToNextFile(zip) != UNZ_OK) {
      current_ = -1;
      return false;
    }
  }
  return true;
}

bool ZipReader::ReadItem(int index, ZipItem* item) {
  *item = ZipItem();
  if (!Seek(index)) return false;
  unzFile zip = static_cast<unzFile>(handle_);
  unz_file_info info;
  if (unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  std::string name(info.size_filename, '\0');
  std::vector<unsigned char> extra(info.size_file_extra);
  if (unzGetCurrentFileInfo(zip, &info, name.empty() ? nullptr : &name[0], name.size(),
                            extra.empty() ? nullptr : extra.data(), extra.size(), nullptr,
                            0) != UNZ_OK) {
    return false;
  }
  item->index = index;
  // Names are UTF-8 whatever the language-encoding flag says.
  item->name = NormaliseItemName(Utf8ToWide(name), kPathSeparatorChar);
  item->metadata.madeBy = static_cast<unsigned>((info.version >> 8) & 0xff);
  item->metadata.externalAttributes = static_cast<std::uint32_t>(info.external_fa);
  item->metadata.dosDateTime = static_cast<std::uint32_t>(info.dosDate);
  ReadExtendedTimestamp(extra, &item->metadata);
  return true;
}

int ZipReader::ExtractItem(int index, const std::wstring& target) {
  ZipItem item;
  if (!ReadItem(index, &item)) return kNoItem;
  if (IsFolderItemName(target, kPathSeparatorChar)) {
    return CreateItemFolder(target) ? kExtracted : kFolderFailed;
  }
  std::size_t slash = target.rfind(kPathSeparatorChar);
  if (slash != std::wstring::npos && slash > 0 && !CreateItemFolder(target.substr(0, slash + 1))) {
    return kFolderFailed;
  }
  unzFile zip = static_cast<unzFile>(handle_);
  if (unzOpenCurrentFile(zip) != UNZ_OK) return kReadFailed;
  int code = kExtracted;
  {
    ScopedFile out = CreateItemFile(target);
    if (!out) {
      unzCloseCurrentFile(zip);
      return kCreateFailed;
    }
    std::vector<char> buffer(kCopyBufferSize);
    for (;;) {
      int got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
      if (got < 0) {
        code = kReadFailed;
        break;
      }
      if (got == 0) break;
      if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(got), out.get()) !=
          static_cast<std::size_t>(got)) {
        code = kWriteFailed;
        break;
      }
    }
    if (std::fclose(out.release()) != 0 && code == kExtracted) code = kWriteFailed;
  }
  int closed = unzCloseCurrentFile(zip);
  if (code == kExtracted && closed == UNZ_CRCERROR) code = kChecksumFailed;
  if (code == kExtracted) ApplyItemMetadata(target, item.metadata);
  return code;
}
