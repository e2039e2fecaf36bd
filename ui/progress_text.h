// The texts and values of the progress page.
#pragma once

#include <cstdint>
#include <string>

// The bar value for a download: received / total * 50, at least 2; a
// negative result when either count is 0 (nothing is shown then).
double DownloadProgressValue(std::int64_t total, std::int64_t received);
// "正在安装，请不要关闭：N%" with the value rounded to a whole number below
// 100, the bare "正在安装，请不要关闭：" from 100 on.
std::wstring DownloadProgressText(double value);
std::wstring PercentProgressText(int percent);
// Shown when the installation failed.
std::wstring InstallFailedText();
