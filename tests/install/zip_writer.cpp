#include "tests/install/zip_writer.h"

#include <zlib.h>

#include "tests/test_environment.h"

namespace {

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
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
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
  entry.externalAttributes = 0x10;
  return Add(entry);
}

std::string ZipWriter::Bytes() const {
  std::string out, central;
  std::vector<std::uint32_t> offsets;
  for (const ZipEntry& e : entries_) {
    std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    if (e.corruptCrc) crc ^= 0xffffffffu;
    std::string body = e.deflate ? RawDeflate(e.data) : e.data;
    unsigned method = e.method >= 0 ? static_cast<unsigned>(e.method) : e.deflate ? 8u : 0u;
    std::uint32_t compressed = static_cast<std::uint32_t>(
        e.declaredCompressedSize >= 0 ? e.declaredCompressedSize : static_cast<std::int64_t>(body.size()));
    std::uint32_t size = static_cast<std::uint32_t>(
        e.declaredSize >= 0 ? e.declaredSize : static_cast<std::int64_t>(e.data.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    if (e.sameDataAs >= 0) offset = offsets.at(static_cast<std::size_t>(e.sameDataAs));
    offsets.push_back(offset);
    if (e.sameDataAs < 0) {
      Put32(out, 0x04034b50);
      Put16(out, 20);
      Put16(out, 0x0800);  // UTF-8 names
      Put16(out, method);
      Put32(out, e.dosDateTime);
      Put32(out, crc);
      Put32(out, compressed);
      Put32(out, size);
      Put16(out, static_cast<unsigned>(e.name.size()));
      Put16(out, 0);
      out += e.name;
      out += body;
    }

    Put32(central, 0x02014b50);
    Put16(central, (e.madeBy << 8) | 20);
    Put16(central, 20);
    Put16(central, 0x0800);
    Put16(central, method);
    Put32(central, e.dosDateTime);
    Put32(central, crc);
    Put32(central, compressed);
    Put32(central, size);
    Put16(central, static_cast<unsigned>(e.name.size()));
    Put16(central, static_cast<unsigned>(e.centralExtra.size()));
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, e.externalAttributes);
    Put32(central, offset);
    central += e.name;
    central += e.centralExtra;
  }
  std::uint32_t central_offset = static_cast<std::uint32_t>(out.size());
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
  Put16(out, 5);
  out.push_back(1);
  Put32(out, modified);
  return out;
}
