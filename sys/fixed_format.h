// Fixed-point formatting of a non-negative double for the text formatter,
// always with '.' as the decimal point whatever the process locale.
// Platform part of text.cpp: Linux formats with std::to_chars; Windows,
// whose program never changes its C locale, with the C library's printf
// (keeping the release executable free of the C++ library's float
// formatting tables).
#pragma once

#include <cstddef>

// Writes `value` with `precision` decimals into `out` (no terminator
// needed); returns the number of characters, or -1 when they do not fit.
int FormatFixed(double value, int precision, char* out, std::size_t size);
