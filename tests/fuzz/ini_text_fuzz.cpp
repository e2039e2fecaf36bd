// INI text edited the way the profile-string call edits it: any file
// content, section, key and value. A value without line breaks set twice
// gives the same text as set once, and the key then appears in it. (A key
// that starts like a comment, "#" or ";", is not a key the file can hold.)
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "install/registration/ini_text.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool Plain(const std::string& text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (c < 0x20 || c == '=' || c == '[' || c == ']' || c == ';' || c == ' ' || c >= 0x80) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::string section = input.ConsumeRandomLengthString(16);
  std::string key = input.ConsumeRandomLengthString(16);
  std::string value = input.ConsumeRandomLengthString(32);
  std::string content = input.ConsumeRemainingBytesAsString();
  std::string once = SetIniValue(content, section, key, value);
  if (Plain(section) && Plain(key) && key[0] != '#' && value.find_first_of("\r\n") == std::string::npos) {
    FUZZ_CHECK(SetIniValue(once, section, key, value) == once);
    FUZZ_CHECK(once.find(key + "=" + value) != std::string::npos);
  }
  return 0;
}
