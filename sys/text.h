// Text conversion and formatting shared by every part of the installer.
//
// Narrow text is std::string: UTF-8 for network data, code page 936 for
// Chinese text kept in the registry and the install record. Wide text is
// std::wstring (UTF-16 on Windows, UTF-32 on Linux): paths, window texts.
// Every function is reentrant, keeps no state, never throws for bad input
// and returns an empty result when it cannot do its job.
#pragma once

#include <cstddef>
#include <string>

// printf-style formatting into a growing string. The conventions are the
// same on every platform: in a wide format "%s" takes wide text (const
// wchar_t*), in a narrow format narrow text (const char*). Supported:
// %s %c %d %i %u %x %X with flags '0' '-' and a width, the length modifiers
// l and ll, %f/%lf with a precision, and %%. Output up to 33,554,431 units
// comes back whole; longer output gives an empty result.
std::string FormatText(const char* format, ...);
std::wstring FormatWideText(const wchar_t* format, ...);

// UTF-8 <-> wide, each taken up to its first NUL. Malformed UTF-8 becomes
// U+FFFD, one per maximal invalid subsequence.
std::wstring Utf8ToWide(const std::string& utf8);
std::string WideToUtf8(const std::wstring& wide);

// Code page 936 (GBK) <-> wide, without touching process-wide locale state.
// Input is taken up to its first NUL; conversion stops at the first
// character that cannot be converted and returns what came before it.
std::wstring Cp936ToWide(const std::string& cp936);
std::string WideToCp936(const std::wstring& wide);

// Adds 32 to every code unit from 'A' to 'Z'; other units stay as they are.
void LowerAsciiInPlace(std::wstring& text);

// Replaces every non-overlapping occurrence of `find` in `text`, scanning
// left to right and never rescanning inserted text. Returns the number of
// replacements; an empty `find` or `text` changes nothing and returns 0.
std::size_t ReplaceAllOccurrences(const std::string& find, const std::string& replacement,
                                  std::string& text);
