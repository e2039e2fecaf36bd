// Archive item names: whatever is stored, the normalised name is relative,
// has no ".." or empty component and normalises to itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "install/archive/item_name.h"
#include "sys/text.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string stored(reinterpret_cast<const char*>(data), size);
  std::wstring name = NormaliseItemName(Utf8ToWide(stored), L'/');
  if (name.empty()) return 0;
  FUZZ_CHECK(name[0] != L'/');
  FUZZ_CHECK(name.find(L':') == std::wstring::npos || name.find(L':') > 1 || name.size() < 2 ||
             name[1] != L':');
  std::wstring component;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == L'/') {
      if (i != name.size()) FUZZ_CHECK(!component.empty());
      FUZZ_CHECK(component != L".." && component != L".");
      component.clear();
    } else {
      component += name[i];
    }
  }
  FUZZ_CHECK(NormaliseItemName(name, L'/') == name);
  return 0;
}
