// What the tests compare of a file besides its bytes, in a text: on Linux
// its mode and modification time (which an extraction sets from the
// archive), on Windows nothing (the archive's Unix fields do not apply).
#pragma once

#include <filesystem>
#include <string>

std::string FileMetadataText(const std::filesystem::directory_entry& entry);
