#include "ui/progress_text.h"

#include <cmath>

#include "sys/text.h"

namespace {

// 正在安装，请不要关闭：
constexpr wchar_t kInstalling[] = L"\u6b63\u5728\u5b89\u88c5\uff0c\u8bf7\u4e0d\u8981\u5173\u95ed\uff1a";

// 正在下载, 剩余约, 秒, 分钟, 小时
constexpr wchar_t kDownloading[] = L"\u6b63\u5728\u4e0b\u8f7d";
constexpr wchar_t kLeft[] = L"\u5269\u4f59\u7ea6";
constexpr wchar_t kSeconds[] = L"\u79d2";
constexpr wchar_t kMinutes[] = L"\u5206\u949f";
constexpr wchar_t kHours[] = L"\u5c0f\u65f6";
// 更新的文件: what an upgrade that fetches only the changes downloads.
constexpr wchar_t kChangedFiles[] = L"\u66f4\u65b0\u7684\u6587\u4ef6";
// Between the parts of the download's line: a middle dot.
constexpr wchar_t kSeparator[] = L" \u00b7 ";

// `value` rounded as shown: one decimal below 100, whole from there.
double Shown(double value, bool* one_decimal) {
  // Rounding comes before the choice of format: 99.96 becomes 100 here and prints as "100", where
  // testing the raw value would give "100.0".
  const double tenths = std::round(value * 10) / 10;
  *one_decimal = tenths < 100;
  return *one_decimal ? tenths : std::round(value);
}

}  // namespace

std::wstring ByteSizeText(std::int64_t bytes) {
  // A negative count prints as "0 B".
  if (bytes < 1000) return FormatWideText(L"%lld B", static_cast<long long>(bytes < 0 ? 0 : bytes));
  static const wchar_t* const kUnits[] = {L"KB", L"MB", L"GB"};
  double value = static_cast<double>(bytes);
  for (const wchar_t* unit : kUnits) {
    value /= 1024;
    bool one_decimal = false;
    const double shown = Shown(value, &one_decimal);
    // 1,023,488 bytes are 999.5 KB, which rounds to 1000, so the loop goes on and gives "1.0 MB".
    // GB is the last unit and takes any size.
    if (shown < 1000 || unit == kUnits[2]) {
      // The value is rounded already, so the formatter's rounding cannot
      // differ from the unit's choice.
      return FormatWideText(one_decimal ? L"%.1f %s" : L"%.0f %s", shown, unit);
    }
  }
  return {};
}

std::wstring TimeLeftText(double seconds) {
  // Written as a negation so that NaN also gives the empty text.
  if (!(seconds > 0) || seconds > 99 * 3600.0) return {};
  const long long s = static_cast<long long>(std::ceil(seconds));
  if (s < 10) return FormatWideText(L"%s %lld %s", kLeft, s, kSeconds);
  // Nearest multiple of 5: 42 gives 40, 43 gives 45. The limit is 58 because 58 would round to 60
  // seconds.
  if (s < 58) return FormatWideText(L"%s %lld %s", kLeft, (s + 2) / 5 * 5, kSeconds);
  // From 3570 on this would round to 60 minutes, so hours take over.
  if (s < 3570) return FormatWideText(L"%s %lld %s", kLeft, (s + 30) / 60, kMinutes);
  // A tenth of an hour is 360 seconds: 5400 makes 15 tenths, shown as 1.5.
  const double tenths = std::round(s / 360.0) / 10;
  if (tenths < 10 && tenths != std::floor(tenths))
    return FormatWideText(L"%s %.1f %s", kLeft, tenths, kHours);
  return FormatWideText(L"%s %.0f %s", kLeft, tenths < 10 ? tenths : std::round(s / 3600.0), kHours);
}

std::wstring DownloadStatusText(std::int64_t total, std::int64_t received,
                                double bytes_per_second, bool changes_only) {
  std::wstring text = std::wstring(kDownloading) + (changes_only ? kChangedFiles : L"") + L" " +
                      ByteSizeText(received);
  if (total > 0) text += L" / " + ByteSizeText(total);
  if (bytes_per_second >= 1) {
    text += kSeparator + ByteSizeText(static_cast<std::int64_t>(bytes_per_second)) + L"/s";
    if (total > received) {
      const std::wstring left = TimeLeftText((total - received) / bytes_per_second);
      if (!left.empty()) text += kSeparator + left;
    }
  }
  return text;
}

namespace {

std::wstring WithFigures(const wchar_t* words, std::int64_t total, std::int64_t received) {
  std::wstring text = words;
  if (received <= 0) return text;
  text += L" " + ByteSizeText(received);
  if (total > 0) text += L" / " + ByteSizeText(total);
  return text;
}

}  // namespace

std::wstring DownloadStalledText(std::int64_t total, std::int64_t received) {
  // 连接无响应，正在等待…
  return WithFigures(L"\u8fde\u63a5\u65e0\u54cd\u5e94\uff0c\u6b63\u5728\u7b49\u5f85\u2026", total,
                     received);
}

std::wstring DownloadRetryText(std::int64_t total, std::int64_t received) {
  // Nothing had arrived: there was no connection to break. 正在重新连接…
  if (received <= 0) return L"\u6b63\u5728\u91cd\u65b0\u8fde\u63a5\u2026";
  // 连接中断，正在重试…
  return WithFigures(L"\u8fde\u63a5\u4e2d\u65ad\uff0c\u6b63\u5728\u91cd\u8bd5\u2026", total,
                     received);
}

std::wstring MegabytesText(std::uint64_t bytes, bool round_up) {
  constexpr std::uint64_t kMb = 1024 * 1024;
  if (bytes < 10 * kMb) {
    const std::uint64_t tenths = round_up ? (bytes * 10 + kMb - 1) / kMb : bytes * 10 / kMb;
    return FormatWideText(L"%llu.%llu MB", static_cast<unsigned long long>(tenths / 10),
                          static_cast<unsigned long long>(tenths % 10));
  }
  const std::uint64_t whole = round_up ? (bytes + kMb - 1) / kMb : bytes / kMb;
  return FormatWideText(L"%llu MB", static_cast<unsigned long long>(whole));
}

std::wstring RoomText(std::uint64_t needed, std::uint64_t available) {
  // 需要 %s，可用 %s
  return FormatWideText(L"\u9700\u8981 %s\uff0c\u53ef\u7528 %s", MegabytesText(needed, true).c_str(),
                        MegabytesText(available, false).c_str());
}

std::wstring ProgressText(double value) {
  if (value < 100) return FormatWideText(L"%s%.0lf%%", kInstalling, value);
  return kInstalling;
}

std::wstring InstallFailedText(const InstallFailure& failure) {
  switch (failure.reason) {
    case InstallFailureReason::kPackageUnreachable:
      // 无法下载安装包，请检查网络后重试
      return L"\u65e0\u6cd5\u4e0b\u8f7d\u5b89\u88c5\u5305\uff0c\u8bf7\u68c0\u67e5\u7f51\u7edc"
             L"\u540e\u91cd\u8bd5";
    case InstallFailureReason::kPackageUnusable:
      // 安装包不完整或已损坏，请重试
      return L"\u5b89\u88c5\u5305\u4e0d\u5b8c\u6574\u6216\u5df2\u635f\u574f\uff0c\u8bf7\u91cd"
             L"\u8bd5";
    case InstallFailureReason::kWriteFailed:
      // 无法写入，请检查磁盘空间和权限：%s
      return FormatWideText(L"\u65e0\u6cd5\u5199\u5165\uff0c\u8bf7\u68c0\u67e5\u78c1\u76d8\u7a7a"
                            L"\u95f4\u548c\u6743\u9650\uff1a%s",
                            failure.item.c_str());
    case InstallFailureReason::kProxyAuthRequired:
      // 代理服务器需要身份验证
      return L"\u4ee3\u7406\u670d\u52a1\u5668\u9700\u8981\u8eab\u4efd\u9a8c\u8bc1";
    case InstallFailureReason::kNewerInstalled:
      // 已安装更高版本（x）
      return L"\u5df2\u5b89\u88c5\u66f4\u9ad8\u7248\u672c\uff08" + Utf8ToWide(failure.version) +
             L"\uff09";
    case InstallFailureReason::kDiskFull:
      // 磁盘空间不足：需要 N MB，可用 M MB
      return L"\u78c1\u76d8\u7a7a\u95f4\u4e0d\u8db3\uff1a" +
             RoomText(failure.neededBytes, failure.availableBytes);
  }
  return {};
}
