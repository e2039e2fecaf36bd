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

std::wstring InstallFailedText() {
  // 安装失败，请检查网络后重新运行安装程序
  return L"\u5b89\u88c5\u5931\u8d25\uff0c\u8bf7\u68c0\u67e5\u7f51\u7edc\u540e\u91cd\u65b0\u8fd0\u884c"
         L"\u5b89\u88c5\u7a0b\u5e8f";
}
