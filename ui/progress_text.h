// The texts and values of the progress page.
#pragma once

#include <string>

#include "install/install_failure.h"

// "正在安装，请不要关闭：N%" with the value rounded to a whole number below
// 100, the bare "正在安装，请不要关闭：" from 100 on.
std::wstring ProgressText(double value);
// Shown when the installation failed: what went wrong and what to check,
// the failing file or folder last (the label cuts a long path at its end).
std::wstring InstallFailedText(const InstallFailure& failure);
