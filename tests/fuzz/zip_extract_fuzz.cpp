// Extraction of any archive into a scratch folder: nothing is ever written
// outside the install folder except files moved aside next to the
// package, and no link is ever created.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "install/archive/extract_package.h"
#include "sys/files.h"
#include "sys/text.h"
#include "tests/fuzz/fuzz_check.h"

namespace fs = std::filesystem;

namespace {

// A folder of this process's own under the temporary folder.
struct Scratch {
  fs::path root;
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zip-fuzz.XXXXXX";
    FUZZ_CHECK(::mkdtemp(&pattern[0]) != nullptr);
    root = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

bool WriteWhole(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  ScopedFile file = OpenFile(Utf8ToWide(path.string()), "wb");
  return file && std::fwrite(data, 1, size, file.get()) == size && std::fflush(file.get()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Scratch scratch;
  const fs::path package = scratch.root / "package.zip";
  const fs::path inst = scratch.root / "inst";
  std::error_code ec;
  fs::create_directory(inst, ec);
  FUZZ_CHECK(WriteWhole(package, data, size));
  ExtractPackage(Utf8ToWide(package.string()), Utf8ToWide(inst.string() + "/"), nullptr);

  for (const fs::directory_entry& entry : fs::directory_iterator(scratch.root)) {
    std::string name = entry.path().filename().string();
    bool aside = name.size() > 4 && name.compare(name.size() - 4, 4, ".del") == 0;
    FUZZ_CHECK(name == "package.zip" || name == "inst" || aside);
  }
  for (auto it = fs::recursive_directory_iterator(inst, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    FUZZ_CHECK(!it->is_symlink());
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch.root)) {
    if (entry.path().filename() != "package.zip") fs::remove_all(entry.path(), ec);
  }
  return 0;
}
