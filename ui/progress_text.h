// The texts and values of the progress page.
#pragma once

#include <string>

// "正在安装，请不要关闭：N%" with the value rounded to a whole number below
// 100, the bare "正在安装，请不要关闭：" from 100 on.
std::wstring ProgressText(double value);
// Shown when the installation failed.
std::wstring InstallFailedText();
