// Decoding one package item's data: the one owner of the rule every reader
// of a package applies to it (the random-access reader, the stream that
// extracts while the download runs, and its workers). It knows the
// methods, bounds the output by the item's declared size, computes the
// CRC-32 and says whether the data ended where it must. What the output is
// written to, and what else bounds it, is the caller's (the sink).
//
// Methods: stored (0), deflated (8), Zstandard (93). Any other is the
// caller's to refuse (Supports) before anything is read.
//
// Deflate: one raw deflate stream. Once it has ended (Ended), nothing more
// is the item's data: bytes after it that the compressed size still counts
// are passed over by the caller, unread by the decoder.
//
// Zstandard: what the Zstandard format allows in one stream is taken, one
// or more frames one after the other, skippable frames among them (passed
// over, whatever they hold). Each frame's header is judged before any of
// its content is decoded. Refused:
//  - a frame that needs a dictionary (kUnsupportedMethod: a package carries
//    none);
//  - a frame whose window exceeds kMaxZstdWindow (kUnsupportedMethod: it
//    would take more memory than an install may use per thread);
//  - a frame that declares more content than the item has left
//    (kSizeMismatch);
//  - bytes that are no frame (trailing zeros, say) and a frame whose
//    blocks do not decode (kReadFailed);
//  - a frame whose own content checksum does not match (kChecksumFailed);
//  - data that ends inside a frame, its header included (kReadFailed,
//    from End).
// Data without any frame decodes to nothing (an empty item).
//
// Failures are values with a short reason for the log. One thread at a
// time; reusable from item to item (Begin), keeping its buffers and
// decoder states so that a reader of many items sets them up once (a
// Zstandard state only after a frame of a small window: a large one's
// window and buffers go as the frame ends).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "install/archive/item_error.h"

struct ItemStatus {
  ItemError error = ItemError::kNone;
  const char* why = "";
  bool ok() const { return error == ItemError::kNone; }
};

class ItemDecoder {
 public:
  static constexpr std::uint64_t kMaxZstdWindow = 8u << 20;
  // Takes each piece of output (at most the output buffer's size) once it
  // is within the item's bound; anything but ok ends the item with it.
  using Sink = std::function<ItemStatus(const unsigned char* data, std::size_t size)>;

  explicit ItemDecoder(std::size_t outBufferSize = 64 * 1024);
  ~ItemDecoder();
  ItemDecoder(const ItemDecoder&) = delete;
  ItemDecoder& operator=(const ItemDecoder&) = delete;

  static bool Supports(unsigned method);
  // The most memory decoding an item of `method` that puts out `size`
  // bytes may take beside the output buffer: a Zstandard frame's window
  // is at most its content (and kMaxZstdWindow), deflate's 32 KiB.
  static std::uint64_t WindowBytes(unsigned method, std::uint64_t size);
  // The same, closer, for an item's complete Zstandard data: the largest
  // window its frames declare (each at most its declared content and
  // `size`). UINT64_MAX when the data is not whole frames one after the
  // other: decoding it will tell what is wrong.
  static std::uint64_t ZstdWindowBytes(const unsigned char* data, std::size_t dataSize, std::uint64_t size);

  // Starts an item of `method` (Supports) that may put out at most
  // `maxSize` bytes (its declared size; UINT64_MAX when only a descriptor
  // will tell). Fails only when a decoder cannot be set up.
  ItemStatus Begin(unsigned method, std::uint64_t maxSize);
  // Decodes `size` more bytes of the item's data into `sink`; `*used` says
  // how many were the item's (all, unless a deflate stream ended within
  // them). More output than the bound fails with kSizeMismatch.
  ItemStatus Take(const unsigned char* data, std::size_t size, const Sink& sink, std::size_t* used);
  // A deflate stream has ended: the item's data is complete.
  bool Ended() const { return ended_; }
  // The item's data is all taken: fails when it ended early (a deflate
  // stream or a Zstandard frame cut short).
  ItemStatus End() const;
  // The output against the declared size and CRC-32.
  ItemStatus Check(std::uint64_t size, std::uint32_t crc) const;

  std::uint64_t written() const { return written_; }
  std::uint32_t crc() const { return crc_; }

 private:
  struct Inflater;
  struct Zstd;
  ItemStatus Emit(const unsigned char* data, std::size_t size, const Sink& sink);
  ItemStatus TakeDeflated(const unsigned char* data, std::size_t size, const Sink& sink, std::size_t* used);
  ItemStatus TakeZstd(const unsigned char* data, std::size_t size, const Sink& sink);
  ItemStatus DecodeZstd(const unsigned char* data, std::size_t size, std::size_t* used, const Sink& sink);

  std::vector<unsigned char> out_;
  std::unique_ptr<Inflater> inflater_;
  std::unique_ptr<Zstd> zstd_;
  unsigned method_ = 0;
  std::uint64_t maxSize_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t taken_ = 0;
  std::uint32_t crc_ = 0;
  bool ended_ = false;
  bool largeWindow_ = false;  // the current Zstandard frame's window is large
};
