#include <objbase.h>
#include <windows.h>

#include <ctime>

#include "stats/machine_identity.h"

bool NewGuidBytes(std::uint32_t& data1, std::uint16_t& data2, std::uint16_t& data3,
                  std::uint8_t data4[8]) {
  // COM is taken and released around this single use.
  HRESULT init = CoInitialize(nullptr);
  GUID guid{};
  bool made = SUCCEEDED(CoCreateGuid(&guid));
  if (SUCCEEDED(init)) CoUninitialize();
  if (!made) return false;
  data1 = guid.Data1;
  data2 = guid.Data2;
  data3 = guid.Data3;
  for (int i = 0; i < 8; ++i) data4[i] = guid.Data4[i];
  return true;
}

std::uint32_t TickCount32() { return GetTickCount(); }

bool ToLocalTime(std::time_t seconds, std::tm& local) {
  return localtime_s(&local, &seconds) == 0;
}
