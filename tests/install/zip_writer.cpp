#include "tests/install/zip_writer.h"

#include <zlib.h>

#include <algorithm>

#include "tests/test_environment.h"

namespace {

// Low byte first, as ZIP stores numbers. Higher bits are dropped silently, so 0x10001 is written
// as 1.
void Put16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}

void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

void Put64(std::string& out, std::uint64_t v) {
  Put32(out, static_cast<std::uint32_t>(v));
  Put32(out, static_cast<std::uint32_t>(v >> 32));
}

std::string RawDeflate(const std::string& data) {
  z_stream stream{};
  // Negative window bits give a raw deflate stream without zlib header or checksum, which is what
  // ZIP method 8 holds.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // Sized to the worst case up front, so a single Z_FINISH call can take the whole input; the
  // string is cut to the real length afterwards.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace

std::string ZstdFrame(const std::string& content, ZstdFrameOptions options) {
  std::string out;
  Put32(out, 0xFD2FB528u);
  const bool declared = options.declaredSize != -2;
  const std::uint64_t size =
      options.declaredSize >= 0 ? static_cast<std::uint64_t>(options.declaredSize) : content.size();
  unsigned descriptor = 0;
  if (declared) descriptor |= 3u << 6;  // an 8-byte content size
  if (options.checksum) descriptor |= 4;
  if (options.dictId != 0) descriptor |= 3;  // a 4-byte dictionary id
  out.push_back(static_cast<char>(descriptor));
  out.push_back(static_cast<char>((options.windowLog - 10) << 3));
  if (options.dictId != 0) Put32(out, options.dictId);
  if (declared) Put64(out, size);
  // Raw (or RLE) blocks of at most 128 KiB (and never more than the window), the
  // last one marked; an empty content is one empty last block.
  const std::size_t block = std::min<std::size_t>(128 * 1024, std::size_t{1} << options.windowLog);
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(block, content.size() - at);
    const bool last = at + n == content.size();
    const bool rle = options.rle && n > 0 && content.find_first_not_of(content[at], at) >= at + n;
    const std::uint32_t header = (last ? 1u : 0u) | (rle ? 2u : 0u) | (static_cast<std::uint32_t>(n) << 3);
    out.push_back(static_cast<char>(header & 0xff));
    out.push_back(static_cast<char>((header >> 8) & 0xff));
    out.push_back(static_cast<char>((header >> 16) & 0xff));
    if (rle) {
      out.push_back(content[at]);
    } else {
      out.append(content, at, n);
    }
    at += n;
  } while (at < content.size());
  if (options.checksum) Put32(out, 0);
  return out;
}

std::string ZstdSkippableFrame(const std::string& payload) {
  std::string out;
  Put32(out, 0x184D2A5Au);
  Put32(out, static_cast<std::uint32_t>(payload.size()));
  return out + payload;
}

ZipWriter& ZipWriter::Add(ZipEntry entry) {
  entries_.push_back(std::move(entry));
  return *this;
}

ZipWriter& ZipWriter::AddFile(const std::string& name, const std::string& data) {
  ZipEntry entry;
  entry.name = name;
  entry.data = data;
  return Add(entry);
}

ZipWriter& ZipWriter::ClaimZip64Count(std::uint64_t count) {
  zip64_ = true;
  zip64Count_ = count;
  return *this;
}

ZipWriter& ZipWriter::AddFolder(const std::string& name) {
  ZipEntry entry;
  entry.name = name;
  // The DOS directory bit. The name is stored as given, with no slash added.
  entry.externalAttributes = 0x10;
  return Add(entry);
}

ZipWriter& ZipWriter::Prefix(std::string bytes) {
  prefix_ = std::move(bytes);
  return *this;
}

ZipWriter& ZipWriter::ReverseDirectory() {
  reverse_ = true;
  return *this;
}

std::string ZipWriter::Bytes() const {
  std::string out = prefix_;
  std::vector<std::string> central_entries;
  localOffsets_.clear();
  for (const ZipEntry& e : entries_) {
    std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    if (e.corruptCrc) crc ^= 0xffffffffu;
    const bool zstd = e.zstd || !e.body.empty();
    std::string body = !e.body.empty() ? e.body : e.zstd ? ZstdFrame(e.data) : e.deflate ? RawDeflate(e.data) : e.data;
    unsigned method = e.method >= 0 ? static_cast<unsigned>(e.method) : zstd ? 93u : e.deflate ? 8u : 0u;
    std::uint64_t compressed = static_cast<std::uint64_t>(
        e.declaredCompressedSize >= 0 ? e.declaredCompressedSize : static_cast<std::int64_t>(body.size()));
    std::uint64_t size = static_cast<std::uint64_t>(
        e.declaredSize >= 0 ? e.declaredSize : static_cast<std::int64_t>(e.data.size()));
    const bool descriptor = e.descriptor != ZipEntry::Descriptor::kNone;
    unsigned flags = 0x0800;  // UTF-8 names
    if (descriptor) flags |= 8;
    if (e.encrypted) flags |= 1;
    const unsigned version = e.zip64 ? 45 : 20;
    std::uint64_t offset = out.size();
    if (e.sameDataAs >= 0) offset = localOffsets_.at(static_cast<std::size_t>(e.sameDataAs));
    localOffsets_.push_back(offset);
    // A record's 32-bit size field: the marker when zip64 carries it.
    auto size32 = [&](std::uint64_t v) { return e.zip64 ? 0xffffffffu : static_cast<std::uint32_t>(v); };
    if (e.sameDataAs < 0) {
      const bool local_values = !descriptor || e.localValuesWithDescriptor;
      const std::uint64_t local_size = local_values ? size + e.localSizeDelta : 0;
      const std::uint64_t local_compressed = local_values ? compressed : 0;
      const std::string local_name = e.localName.empty() ? e.name : e.localName;
      std::string extra;
      if (e.zip64) {
        Put16(extra, 0x0001);
        Put16(extra, 16);
        Put64(extra, local_size);
        Put64(extra, local_compressed);
      }
      Put32(out, 0x04034b50);
      Put16(out, version);
      Put16(out, flags);
      Put16(out, e.localMethod >= 0 ? static_cast<unsigned>(e.localMethod) : method);
      Put32(out, e.dosDateTime);
      Put32(out, local_values ? crc ^ e.localCrcXor : 0);
      Put32(out, size32(local_compressed));
      Put32(out, size32(local_size));
      Put16(out, static_cast<unsigned>(local_name.size()));
      Put16(out, static_cast<unsigned>(extra.size()));
      out += local_name;
      out += extra;
      out += body;
      if (descriptor) {
        if (e.descriptor == ZipEntry::Descriptor::kSigned) Put32(out, 0x08074b50);
        Put32(out, crc ^ e.descriptorCrcXor);
        if (e.zip64) {
          Put64(out, compressed);
          Put64(out, size + e.descriptorSizeDelta);
        } else {
          Put32(out, static_cast<std::uint32_t>(compressed));
          Put32(out, static_cast<std::uint32_t>(size + e.descriptorSizeDelta));
        }
      }
      out += e.junkAfter;
    }

    const std::uint64_t central_size = size + e.centralSizeDelta;
    std::string extra;
    if (e.zip64) {
      Put16(extra, 0x0001);
      Put16(extra, 24);
      Put64(extra, central_size);
      Put64(extra, compressed);
      Put64(extra, offset);
    }
    extra += e.centralExtra;
    std::string central;
    Put32(central, 0x02014b50);
    Put16(central, (e.madeBy << 8) | version);
    Put16(central, version);
    Put16(central, flags);
    Put16(central, method);
    Put32(central, e.dosDateTime);
    Put32(central, crc ^ e.centralCrcXor);
    Put32(central, size32(compressed));
    Put32(central, size32(central_size));
    Put16(central, static_cast<unsigned>(e.name.size()));
    Put16(central, static_cast<unsigned>(extra.size()));
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, e.externalAttributes);
    Put32(central, e.zip64 ? 0xffffffffu : static_cast<std::uint32_t>(offset));
    central += e.name;
    central += extra;
    central_entries.push_back(central);
  }
  if (reverse_) std::reverse(central_entries.begin(), central_entries.end());
  std::string central;
  for (const std::string& entry : central_entries) central += entry;
  std::uint32_t central_offset = static_cast<std::uint32_t>(out.size());
  directoryOffset_ = central_offset;
  out += central;
  unsigned count16 = static_cast<unsigned>(entries_.size());
  if (zip64_) {
    std::uint64_t record = out.size();
    Put32(out, 0x06064b50);
    Put64(out, 44);  // size of the rest of the record
    Put16(out, 45);
    Put16(out, 45);
    Put32(out, 0);
    Put32(out, 0);
    Put64(out, zip64Count_);
    Put64(out, zip64Count_);
    Put64(out, central.size());
    Put64(out, central_offset);
    Put32(out, 0x07064b50);
    Put32(out, 0);
    Put64(out, record);
    Put32(out, 1);
    count16 = 0xffff;
  }
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, count16);
  Put16(out, count16);
  Put32(out, static_cast<std::uint32_t>(central.size()));
  Put32(out, central_offset);
  Put16(out, 0);
  return out;
}

bool ZipWriter::Save(const std::wstring& path) const { return WriteFileBytes(path, Bytes()); }

std::string ExtendedTimestamp(std::uint32_t modified) {
  std::string out;
  Put16(out, 0x5455);
  // Payload length: one flags byte, whose bit 0 marks the modification time as present, and four
  // bytes of time.
  Put16(out, 5);
  out.push_back(1);
  Put32(out, modified);
  return out;
}
