#include "install/archive/item_decoder.h"

#include <zlib.h>
// The frame header's fields (ZSTD_getFrameHeader) are of the library's
// stable, exported but "advanced" part.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "install/archive/zip_format.h"
#include "sys/pages.h"

using zip_format::kMethodDeflated;
using zip_format::kMethodStored;
using zip_format::kMethodZstd;

namespace {

// The longest frame header: magic, descriptor, window, dictionary id and
// content size.
constexpr std::size_t kMaxFrameHeader = 18;
// A decoder whose frame had a window up to this size keeps its state
// (tables, window and block buffers: some 0.5 MB for 128 KiB) for the
// next frame, which mostly fits in it; a larger one lets it go as the
// frame ends, so that what a reader of many items holds between them is
// no more than that. (Letting go of every state over 256 KiB made
// extracting a package of 700 files 15 % slower: fresh pages each time.)
constexpr std::uint64_t kKeptWindow = 1024 * 1024;

ItemStatus Failed(ItemError error, const char* why) { return ItemStatus{error, why}; }

// The Zstandard library's memory: its window and block buffers (one block
// of 0.25 MB and up per frame setup) as whole pages of their own, which go
// back to the system when the state goes (sys/pages.h says why not the
// heap); its smaller pieces from the heap. Each block starts with its size.
constexpr std::size_t kPagesFrom = 128 * 1024;
constexpr std::size_t kBlockHeader = 16;  // keeps the library's alignment

void* ZstdAllocate(void*, std::size_t size) {
  if (size > SIZE_MAX - kBlockHeader) return nullptr;
  const std::size_t total = size + kBlockHeader;
  void* block = total >= kPagesFrom ? AllocatePages(total) : std::malloc(total);
  if (!block) return nullptr;
  std::memcpy(block, &total, sizeof total);
  return static_cast<unsigned char*>(block) + kBlockHeader;
}

void ZstdFree(void*, void* address) {
  if (!address) return;
  void* block = static_cast<unsigned char*>(address) - kBlockHeader;
  std::size_t total = 0;
  std::memcpy(&total, block, sizeof total);
  if (total >= kPagesFrom) {
    FreePages(block, total);
  } else {
    std::free(block);
  }
}

ZSTD_DCtx* CreateZstdContext() { return ZSTD_createDCtx_advanced(ZSTD_customMem{ZstdAllocate, ZstdFree, nullptr}); }

}  // namespace

struct ItemDecoder::Inflater {
  z_stream stream{};
  bool ready = false;
  ~Inflater() {
    if (ready) inflateEnd(&stream);
  }
};

struct ItemDecoder::Zstd {
  ZSTD_DCtx* context = nullptr;  // made for a frame, and let go after a large one
  // The header of the frame that begins next, gathered until it is whole.
  unsigned char header[kMaxFrameHeader];
  std::size_t headerSize = 0;
  bool inFrame = false;
  ~Zstd() { ZSTD_freeDCtx(context); }
};

ItemDecoder::ItemDecoder(std::size_t outBufferSize) : out_(outBufferSize) {}

ItemDecoder::~ItemDecoder() = default;

bool ItemDecoder::Supports(unsigned method) {
  return method == kMethodStored || method == kMethodDeflated || method == kMethodZstd;
}

std::uint64_t ItemDecoder::WindowBytes(unsigned method, std::uint64_t size) {
  if (method == kMethodZstd) return std::min(size, kMaxZstdWindow);
  return method == kMethodDeflated ? 32 * 1024 : 0;
}

std::uint64_t ItemDecoder::ZstdWindowBytes(const unsigned char* data, std::size_t dataSize, std::uint64_t size) {
  std::uint64_t largest = 0;
  while (dataSize > 0) {
    ZSTD_frameHeader header;
    if (ZSTD_getFrameHeader(&header, data, dataSize) != 0) return UINT64_MAX;
    const std::size_t frameSize = ZSTD_findFrameCompressedSize(data, dataSize);
    if (ZSTD_isError(frameSize) || frameSize > dataSize) return UINT64_MAX;
    if (header.frameType == ZSTD_frame) {
      std::uint64_t window = std::min<std::uint64_t>(header.windowSize, size);
      if (header.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN) window = std::min<std::uint64_t>(window, header.frameContentSize);
      largest = std::max(largest, window);
    }
    data += frameSize;
    dataSize -= frameSize;
  }
  return largest;
}

ItemStatus ItemDecoder::Begin(unsigned method, std::uint64_t maxSize) {
  method_ = method;
  maxSize_ = maxSize;
  written_ = 0;
  taken_ = 0;
  crc_ = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  ended_ = false;
  if (method == kMethodDeflated) {
    if (!inflater_) inflater_ = std::make_unique<Inflater>();
    if (!inflater_->ready) {
      if (inflateInit2(&inflater_->stream, -MAX_WBITS) != Z_OK) return Failed(ItemError::kReadFailed, "no inflater");
      inflater_->ready = true;
    } else if (inflateReset(&inflater_->stream) != Z_OK) {
      return Failed(ItemError::kReadFailed, "no inflater");
    }
  } else if (method == kMethodZstd) {
    if (!zstd_) zstd_ = std::make_unique<Zstd>();
    if (largeWindow_) {  // an item that ended inside a large frame
      ZSTD_freeDCtx(zstd_->context);
      zstd_->context = nullptr;
    }
    largeWindow_ = false;
    if (zstd_->context && ZSTD_isError(ZSTD_DCtx_reset(zstd_->context, ZSTD_reset_session_only))) {
      return Failed(ItemError::kReadFailed, "no Zstandard decoder");
    }
    zstd_->headerSize = 0;
    zstd_->inFrame = false;
  }
  return {};
}

ItemStatus ItemDecoder::Emit(const unsigned char* data, std::size_t size, const Sink& sink) {
  if (size == 0) return {};
  if (size > maxSize_ - written_) return Failed(ItemError::kSizeMismatch, "more data than declared");
  ItemStatus status = sink(data, size);
  if (!status.ok()) return status;
  crc_ = static_cast<std::uint32_t>(crc32(crc_, data, static_cast<uInt>(size)));
  written_ += size;
  return {};
}

ItemStatus ItemDecoder::Take(const unsigned char* data, std::size_t size, const Sink& sink, std::size_t* used) {
  *used = 0;
  if (ended_) return {};
  ItemStatus status;
  if (method_ == kMethodDeflated) {
    status = TakeDeflated(data, size, sink, used);
  } else if (method_ == kMethodZstd) {
    status = TakeZstd(data, size, sink);
    *used = size;
  } else {
    // Stored: in pieces of the output buffer's size, as the others give.
    for (std::size_t at = 0; at < size && status.ok(); at += out_.size()) {
      status = Emit(data + at, std::min(out_.size(), size - at), sink);
    }
    *used = size;
  }
  taken_ += *used;
  return status;
}

ItemStatus ItemDecoder::TakeDeflated(const unsigned char* data, std::size_t size, const Sink& sink,
                                     std::size_t* used) {
  z_stream& z = inflater_->stream;
  z.next_in = const_cast<unsigned char*>(data);
  z.avail_in = static_cast<uInt>(size);
  int rc = Z_OK;
  do {
    z.next_out = out_.data();
    z.avail_out = static_cast<uInt>(out_.size());
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      return Failed(ItemError::kReadFailed, "the data does not inflate");
    }
    ItemStatus status = Emit(out_.data(), out_.size() - z.avail_out, sink);
    if (!status.ok()) return status;
  } while (rc == Z_OK && (z.avail_out == 0 || z.avail_in > 0));
  *used = size - z.avail_in;
  ended_ = rc == Z_STREAM_END;
  return {};
}

ItemStatus ItemDecoder::TakeZstd(const unsigned char* data, std::size_t size, const Sink& sink) {
  Zstd& z = *zstd_;
  while (size > 0) {
    if (!z.inFrame) {
      // The next frame's header, whole, before any of it is decoded.
      ZSTD_frameHeader header;
      for (;;) {
        const std::size_t need = ZSTD_getFrameHeader(&header, z.header, z.headerSize);
        if (ZSTD_isError(need)) return Failed(ItemError::kReadFailed, "bytes that are no Zstandard frame");
        if (need == 0) break;
        const std::size_t take = std::min(need - z.headerSize, size);
        std::memcpy(z.header + z.headerSize, data, take);
        z.headerSize += take;
        data += take;
        size -= take;
        if (z.headerSize < need) return {};  // the rest of it comes later
      }
      if (header.frameType == ZSTD_frame) {
        if (header.dictID != 0) return Failed(ItemError::kUnsupportedMethod, "a Zstandard frame needs a dictionary");
        if (header.windowSize > kMaxZstdWindow) {
          return Failed(ItemError::kUnsupportedMethod, "a Zstandard frame's window is too large");
        }
        if (header.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN &&
            header.frameContentSize > maxSize_ - written_) {
          return Failed(ItemError::kSizeMismatch, "a Zstandard frame declares more than the item holds");
        }
      }
      // What the library sets up for the frame: its window, or its content
      // when that is smaller.
      largeWindow_ = header.frameType == ZSTD_frame &&
                     std::min<std::uint64_t>(header.windowSize, header.frameContentSize) > kKeptWindow;
      if (!z.context && !(z.context = CreateZstdContext())) return Failed(ItemError::kReadFailed, "no Zstandard decoder");
      z.inFrame = true;
      std::size_t used = 0;
      // A header is never the whole of a frame but for an empty skippable
      // one, which it then ends exactly.
      ItemStatus status = DecodeZstd(z.header, z.headerSize, &used, sink);
      z.headerSize = 0;
      if (!status.ok()) return status;
      continue;
    }
    std::size_t used = 0;
    ItemStatus status = DecodeZstd(data, size, &used, sink);
    if (!status.ok()) return status;
    data += used;
    size -= used;
  }
  return {};
}

// Decodes within the current frame, up to its end or the end of `data`.
ItemStatus ItemDecoder::DecodeZstd(const unsigned char* data, std::size_t size, std::size_t* used,
                                   const Sink& sink) {
  Zstd& z = *zstd_;
  ZSTD_inBuffer in{data, size, 0};
  for (;;) {
    ZSTD_outBuffer out{out_.data(), out_.size(), 0};
    const std::size_t rc = ZSTD_decompressStream(z.context, &out, &in);
    if (ZSTD_isError(rc)) {
      switch (ZSTD_getErrorCode(rc)) {
        case ZSTD_error_checksum_wrong:
          return Failed(ItemError::kChecksumFailed, "a Zstandard frame's checksum disagrees with its content");
        case ZSTD_error_dictionary_wrong:
          return Failed(ItemError::kUnsupportedMethod, "a Zstandard frame needs a dictionary");
        case ZSTD_error_frameParameter_windowTooLarge:
          return Failed(ItemError::kUnsupportedMethod, "a Zstandard frame's window is too large");
        default:
          return Failed(ItemError::kReadFailed, "the Zstandard data does not decode");
      }
    }
    ItemStatus status = Emit(out_.data(), out.pos, sink);
    if (!status.ok()) return status;
    if (rc == 0) {  // the frame is decoded and all of it handed out
      z.inFrame = false;
      if (largeWindow_) {
        ZSTD_freeDCtx(z.context);
        z.context = nullptr;
      }
      break;
    }
    if (in.pos == in.size && out.pos < out.size) break;  // it needs more input
  }
  *used = in.pos;
  return {};
}

ItemStatus ItemDecoder::End() const {
  if (method_ == kMethodDeflated && !ended_ && !(taken_ == 0 && maxSize_ == 0)) {
    // (An empty item may come with no deflate stream at all.)
    return Failed(ItemError::kReadFailed, "the deflate stream is cut short");
  }
  if (method_ == kMethodZstd && (zstd_->inFrame || zstd_->headerSize > 0)) {
    return Failed(ItemError::kReadFailed, "the Zstandard frame is cut short");
  }
  return {};
}

ItemStatus ItemDecoder::Check(std::uint64_t size, std::uint32_t crc) const {
  if (written_ != size) return Failed(ItemError::kSizeMismatch, "fewer bytes than declared");
  if (crc_ != crc) return Failed(ItemError::kChecksumFailed, "the CRC disagrees with the data");
  return {};
}
