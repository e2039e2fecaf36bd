#include "install/install_report.h"

double DownloadProgressValue(std::int64_t total, std::int64_t received) {
  if (total == 0 || received == 0) return -1;
  double value = static_cast<double>(received) / static_cast<double>(total) * 50;
  return value < 2 ? 2 : value;
}

int ExtractionProgressValue(std::int64_t index, std::int64_t count) {
  return static_cast<int>(static_cast<double>(index) / static_cast<double>(count) * 45 + 50);
}
