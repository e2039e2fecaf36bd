#include "ui/progress_text.h"

#include "sys/text.h"

namespace {

// 正在安装，请不要关闭：
constexpr wchar_t kInstalling[] = L"\u6b63\u5728\u5b89\u88c5\uff0c\u8bf7\u4e0d\u8981\u5173\u95ed\uff1a";

}  // namespace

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
    case InstallFailureReason::kDiskFull: {
      // 磁盘空间不足：需要 N MB，可用 M MB (what is needed rounded up, what
      // is free rounded down, so the two never look equal)
      constexpr std::uint64_t kMb = 1024 * 1024;
      return FormatWideText(L"\u78c1\u76d8\u7a7a\u95f4\u4e0d\u8db3\uff1a\u9700\u8981 %llu MB"
                            L"\uff0c\u53ef\u7528 %llu MB",
                            static_cast<unsigned long long>((failure.neededBytes + kMb - 1) / kMb),
                            static_cast<unsigned long long>(failure.availableBytes / kMb));
    }
  }
  return {};
}
