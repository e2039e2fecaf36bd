// Text values in the current user's registry.
//
// Windows: the real registry through the 8-bit calls, so the system
// converts values from the ANSI code page (936 on the systems the installer
// is made for); callers pass code page 936 text.
// Linux: a per-user store of our own under
// ${XDG_CONFIG_HOME:-~/.config}/winreg/HKEY_CURRENT_USER/: a folder per key
// (each '\'-separated part of the key path one folder) and a file per value
// holding the value's bytes. Names are escaped so that none can reach
// outside the store; every write replaces the value file atomically.
//
// Stateless; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

enum class RegistryHive { kCurrentUser };

// Creates the key when needed and sets the value (REG_SZ); true when set.
// `value` is code page 936 text and goes through the 8-bit call.
bool WriteRegistryText(RegistryHive hive, const std::string& key_path,
                       const std::string& value_name, const std::string& value);

// Sets a value given as wide text. Text that code page 936 represents
// exactly goes through WriteRegistryText as those bytes (stored as ever);
// any other text through the wide call (RegSetValueExW; in the Linux store
// as UTF-8 behind a byte order mark), so nothing is cut or replaced.
bool WriteRegistryWideText(RegistryHive hive, const std::string& key_path,
                           const std::string& value_name, const std::wstring& value);

// The wide call itself: the value stored as Unicode text.
bool WriteRegistryUnicodeText(RegistryHive hive, const std::string& key_path,
                              const std::string& value_name, const std::wstring& value);

// The value as wide text, however it was written; empty when missing.
std::wstring ReadRegistryWideText(RegistryHive hive, const std::string& key_path,
                                  const std::string& value_name);

// The value's text up to its first NUL, in code page 936 (a value written
// as Unicode comes back converted, cut where code page 936 cannot follow);
// empty when the key or value is missing or holds no text (a REG_DWORD
// value, say).
std::string ReadRegistryText(RegistryHive hive, const std::string& key_path,
                             const std::string& value_name);

// Creates the key when needed and sets the value (REG_DWORD); true when set.
bool WriteRegistryDword(RegistryHive hive, const std::string& key_path,
                        const std::string& value_name, std::uint32_t value);

// The value when it is a REG_DWORD; nullopt when missing or of another type.
std::optional<std::uint32_t> ReadRegistryDword(RegistryHive hive, const std::string& key_path,
                                               const std::string& value_name);
