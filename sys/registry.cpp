/*
 * Picks between the two text writers by a round trip: text that survives code page 936 unchanged
 * is written narrow.
 */
#include "sys/registry.h"

#include "sys/text.h"

bool WriteRegistryWideText(RegistryHive hive, const std::string& key_path,
                           const std::string& value_name, const std::wstring& value) {
  std::string narrow = WideToCp936(value);
  if (Cp936ToWide(narrow) == value) return WriteRegistryText(hive, key_path, value_name, narrow);
  return WriteRegistryUnicodeText(hive, key_path, value_name, value);
}
