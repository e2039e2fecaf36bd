#include "sys/admin_folder.h"

// Root's files are told from the user's by their owner (see the header).
std::wstring CommonDataFolder() { return {}; }

std::wstring AdminDataFolder(const std::wstring&) { return {}; }

bool PrepareAdminFolder(const std::wstring&) { return false; }

bool IsAdminOnlySecurity(const std::wstring&) { return false; }

bool IsAdminOnlyHandle(void*) { return false; }
