// Timing of the item-name normaliser on long hostile names, for
// scripts/bench_item_name.sh: per pattern, the time for a 64 KiB name and
// the ratio of that time to sixteen times the time for a 4 KiB name (1.0
// for linear time, 16 for quadratic). Not a test.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "install/archive/item_name.h"

namespace {

std::wstring Repeated(const wchar_t* pattern, std::size_t size) {
  std::wstring name;
  while (name.size() < size) name += pattern;
  name.resize(size);
  return name;
}

// The best of several runs, in milliseconds.
double Time(const std::wstring& name) {
  double best = 1e9;
  for (int round = 0; round < 7; ++round) {
    auto start = std::chrono::steady_clock::now();
    volatile std::size_t keep = NormaliseItemName(name, L'/').size();
    (void)keep;
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main() {
  for (const wchar_t* pattern : {L"a/", L"a:", L"/:", L"../", L"x:../", L"./", L". /"}) {
    const double small = Time(Repeated(pattern, 4096));
    const double large = Time(Repeated(pattern, 65536));
    std::printf("item name %-6ls 64 KiB: %8.3f ms, ratio to linear %.2f\n", pattern, large,
                small > 0 ? large / (16 * small) : 0.0);
  }
  return 0;
}
