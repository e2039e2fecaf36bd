/*
 * Writes permissions and modification time as decimal numbers, so that files compare as text.
 */
#include "tests/install/file_metadata.h"

std::string FileMetadataText(const std::filesystem::directory_entry& entry) {
  return " mode " + std::to_string(static_cast<int>(entry.status().permissions())) + " time " +
         std::to_string(entry.last_write_time().time_since_epoch().count());
}
