#include "tests/install/file_metadata.h"

// Returns an empty text, so metadata never makes two files differ.
std::string FileMetadataText(const std::filesystem::directory_entry&) { return std::string(); }
