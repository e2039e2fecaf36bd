// Who installed from where: the per-user machine id kept in the registry,
// the GUID and local-time texts it is made from, and the two source tags
// read from the installer's file name. Stateless; any thread (the machine
// id is read and written by the UI thread at window initialisation).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// The value "mn" under HKEY_CURRENT_USER\kMakerKey, used unchanged when it
// is not empty; otherwise a new id (Md5Hex of GUID text, local time text
// and tick count) is made and stored. A failed write is not reported: the
// id still serves this run.
std::string LoadOrCreateMachineId();

// A new GUID as "{%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}" (third
// group lower case); empty when none can be made. Windows asks COM; Linux
// takes random bytes from the system's random source.
std::string NewGuidText();

// The current local time as "YYYY-MM-DD hh:mm:ss mmm".
std::string LocalTimeText();
// The same text for a broken-down local time and its milliseconds.
std::string LocalTimeTextOf(const std::tm& local, int millis);

// Source tag `piece` (1: pos, 2: bdvid) of the running installer's file
// name, code page 936; "empty" when the name has no such piece.
std::string InstallerNameToken(int piece);
// The rule behind it, for any file name: the name without its last
// extension, ASCII lower-cased, split at every '_' (a trailing empty piece
// does not count).
std::string InstallerNameTokenOf(const std::wstring& file_name, int piece);

// --- Platform parts (machine_identity_win.cpp / _posix.cpp) ---

// 16 fresh GUID bytes in the stored order of a GUID (three little-endian
// fields, then eight bytes); false when the system gives none.
bool NewGuidBytes(std::uint32_t& data1, std::uint16_t& data2, std::uint16_t& data3,
                  std::uint8_t data4[8]);
// Milliseconds since the system started, 32 bits, as the system counts them.
std::uint32_t TickCount32();
// Thread-safe conversion of `seconds` to local calendar time.
bool ToLocalTime(std::time_t seconds, std::tm& local);
