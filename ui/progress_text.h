// The texts and values of the progress page.
#pragma once

#include <cstdint>
#include <string>

#include "install/install_report.h"

// "正在安装，请不要关闭：N%" with the value rounded to a whole number below
// 100, the bare "正在安装，请不要关闭：" from 100 on.
std::wstring ProgressText(double value);
// A byte count in a few digits: whole bytes below 1000, else KB, MB or GB
// (of 1024) with one decimal below 100 and none from 100 on, moving to the
// next unit rather than showing four digits: "512 B", "35.2 MB", "108 MB".
std::wstring ByteSizeText(std::int64_t bytes);
// "剩余约 N 秒/分钟/小时": seconds exact below 10, then in steps of 5; whole
// minutes from about a minute on; hours with one decimal (none when it is
// 0) below 10 h, whole from there. Empty when unknown (not above 0) or
// beyond 99 hours, where an estimate says nothing.
std::wstring TimeLeftText(double seconds);
// The download's line under the bar:
// "正在下载 35.2 MB / 108 MB · 1.2 MB/s · 剩余约 1 分钟". The total is left
// out while unknown (0), the speed while unknown (0), the time left while
// either is unknown or nothing is left. With `changes_only` (an upgrade
// that fetches only the changed files) it begins "正在下载更新的文件".
std::wstring DownloadStatusText(std::int64_t total, std::int64_t received,
                                double bytes_per_second, bool changes_only = false);
// The download's line while nothing arrives: the connection has gone
// quiet ("连接无响应，正在等待… 575 KB / 1.1 MB") or broke and the transfer
// is trying again ("连接中断，正在重试… 575 KB / 1.1 MB"; "正在重新连接…"
// when nothing had arrived), with the figures reached so far (none while
// nothing has arrived; the total left out while unknown).
std::wstring DownloadStalledText(std::int64_t total, std::int64_t received);
std::wstring DownloadRetryText(std::int64_t total, std::int64_t received);
// A size in MB for the room an install needs and the room there is: one
// decimal below 10 MB ("0.8 MB"), whole from there; rounded up for what
// is needed and down for what is free, so the two never look equal when
// the one is short of the other.
std::wstring MegabytesText(std::uint64_t bytes, bool round_up);
// "需要 3.0 MB，可用 0.8 MB".
std::wstring RoomText(std::uint64_t needed, std::uint64_t available);
// Shown when the installation failed: what went wrong and what to check,
// the failing file or folder last (the label cuts a long path at its end).
std::wstring InstallFailedText(const InstallFailure& failure);
