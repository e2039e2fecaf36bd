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

ZipWriter& ZipWriter::AddFolder(const std::string& name) {
  ZipEntry entry;
  entry.name = name;
  entry.externalAttributes = 0x10;
  return Add(entry);
}

std::string ZipWriter::Bytes() const {
  std::string out, central;
  for (const ZipEntry& e : entries_) {
    std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    if (e.corruptCrc) crc ^= 0xffffffffu;
    std::string body = e.deflate ? RawDeflate(e.data) : e.data;
    unsigned method = e.deflate ? 8 : 0;
    std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    Put32(out, 0x04034b50);
    Put16(out, 20);
    Put16(out, 0x0800);  // UTF-8 names
    Put16(out, method);
    Put32(out, e.dosDateTime);
    Put32(out, crc);
    Put32(out, static_cast<std::uint32_t>(body.size()));
    Put32(out, static_cast<std::uint32_t>(e.data.size()));
    Put16(out, static_cast<unsigned>(e.name.size()));
    Put16(out, 0);
    out += e.name;
    out += body;

    Put32(central, 0x02014b50);
    Put16(central, (e.madeBy << 8) | 20);
    Put16(central, 20);
    Put16(central, 0x0800);
    Put16(central, method);
    Put32(central, e.dosDateTime);
    Put32(central, crc);
    Put32(central, static_cast<std::uint32_t>(body.size()));
    Put32(central, static_cast<std::uint32_t>(e.data.size()));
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
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<unsigned>(entries_.size()));
  Put16(out, static_cast<unsigned>(entries_.size()));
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
