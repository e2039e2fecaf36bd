// Linux-only form of sys/files.h's durable replace for callers inside sys/
// that hold native (narrow, not necessarily UTF-8) paths and want a mode
// of their own: the registry store's private value files.
#pragma once

#include <sys/types.h>

#include <string>

// WriteFileDurably (sys/files.h) on the native path `native`, the file
// getting `mode` (0644 there).
bool WriteNativeFileDurably(const std::string& native, const std::string& bytes, mode_t mode);
