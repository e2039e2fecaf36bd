// Any bytes through the stream reader, fed in pieces: it ends in an
// outcome, writes only into its staging folder, leaves it empty unless it
// says extracted, and says extracted only when ExtractPackage takes the
// same file and writes the same files.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "install/archive/extract_package.h"
#include "install/archive/stream_files.h"
#include "install/archive/zip_stream.h"
#include "sys/files.h"
#include "sys/text.h"
#include "tests/fuzz/fuzz_check.h"

namespace fs = std::filesystem;

namespace {

// Owns the run's folder and removes it on destruction. mkdtemp overwrites the X's in place, so the
// pattern must be a writable string; an unset or empty TMPDIR falls back to /tmp.
struct Scratch {
  fs::path root;
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zip-stream-fuzz.XXXXXX";
    FUZZ_CHECK(::mkdtemp(&pattern[0]) != nullptr);
    root = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Snapshot of a tree as relative path to content, with directories entered as "dir", so two
// extractions can be compared with one map comparison whatever their roots.
std::map<std::string, std::string> Files(const fs::path& root) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    FUZZ_CHECK(!it->is_symlink());
    std::string rel = fs::relative(it->path(), root).string();
    if (it->is_directory()) {
      files[rel] = "dir";
    } else {
      ScopedFile file = OpenFile(Utf8ToWide(it->path().string()), "rb");
      std::string content;
      char block[4096];
      std::size_t got = 0;
      while (file && (got = std::fread(block, 1, sizeof block, file.get())) > 0) content.append(block, got);
      files[rel] = content;
    }
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Scratch scratch;
  const fs::path package = scratch.root / "package.zip";
  const fs::path staging = scratch.root / "staging";
  const fs::path reference = scratch.root / "reference";
  std::error_code ec;
  fs::create_directory(staging, ec);
  fs::create_directory(reference, ec);
  {
    // The inner scope closes the file, so buffered bytes reach the disk before the path is read
    // again.
    ScopedFile file = OpenFile(Utf8ToWide(package.string()), "wb");
    FUZZ_CHECK(file && std::fwrite(data, 1, size, file.get()) == size);
  }
  const std::wstring package_path = Utf8ToWide(package.string());
  PathByteSource source(package_path);
  ZipStreamResult result;
  {
    ZipStream stream(Utf8ToWide(staging.string() + "/"));
    // Between 1 and 4096, derived from the input alone so that a crash replays with the same
    // splits. For 133 bytes with a zero middle byte, 4123 % 4096 + 1 gives 28, and the stream is
    // pumped at 28, 56, 84, 112 and 133.
    const std::size_t piece = 1 + (size * 31 + (size ? data[size / 2] : 0)) % 4096;
    for (std::size_t at = 0; at < size;) {
      at = std::min(size, at + piece);
      // Pump gets the running total, not the length of the new piece.
      ZipStreamState state = stream.Pump(source, static_cast<std::int64_t>(at), nullptr);
      if (state != ZipStreamState::kStreaming && state != ZipStreamState::kItemsDone) break;
    }
    // Runs after an early break and for empty input too, where the loop never pumps.
    result = stream.Finish(source, package_path, static_cast<std::int64_t>(size), nullptr);
  }
  FUZZ_CHECK(result.state != ZipStreamState::kStreaming && result.state != ZipStreamState::kItemsDone);
  const auto streamed = Files(staging);
  if (result.state == ZipStreamState::kExtracted) {
    // The comparison goes one way: input the stream turns down is not tried on ExtractPackage.
    FUZZ_CHECK(ExtractPackage(package_path, Utf8ToWide(reference.string() + "/"), nullptr).Succeeded());
    FUZZ_CHECK(Files(reference) == streamed);
  } else {
    FUZZ_CHECK(streamed.empty());
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch.root)) {
    std::string name = entry.path().filename().string();
    // The suffix needs a name before it: "a.del" passes, ".del" alone does not.
    bool aside = name.size() > 4 && name.compare(name.size() - 4, 4, ".del") == 0;
    FUZZ_CHECK(name == "package.zip" || name == "staging" || name == "reference" || aside);
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch.root)) {
    // The scratch folder outlives each input, so leftovers would show up in the next one's
    // snapshots. The package can stay because "wb" truncates it.
    if (entry.path().filename() != "package.zip") fs::remove_all(entry.path(), ec);
  }
  return 0;
}
