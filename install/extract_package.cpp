#include "install/extract_package.h"

#include <algorithm>

#include "install/item_name.h"
#include "install/locked_files.h"
#include "install/zip_reader.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/text.h"

namespace {

// Writes again the items that came out empty: a file of an earlier
// installation that went away only after the first attempt gets its real
// content now; an item that is empty in the archive ends up empty again.
void RewriteEmptyItems(const std::wstring& packagePath, const std::wstring& installDir,
                       const std::vector<std::wstring>& empty_items) {
  std::unique_ptr<ZipReader> reader = ZipReader::Open(packagePath);
  if (!reader) return;
  for (int i = 0; i < reader->ItemCount(); ++i) {
    ZipItem item;
    if (!reader->ReadItem(i, &item) || item.name.empty()) continue;
    if (std::find(empty_items.begin(), empty_items.end(), item.name) == empty_items.end()) continue;
    std::wstring target = installDir + item.name;
    RemoveFile(target);
    reader->ExtractItem(i, target);
  }
}

}  // namespace

ExtractResult ExtractPackage(const std::wstring& packagePath, const std::wstring& installDir,
                             const ExtractProgress& progress) {
  ExtractResult result;
  std::vector<std::wstring> empty_items;
  {
    std::unique_ptr<ZipReader> reader = ZipReader::Open(packagePath);
    if (!reader) return result;
    result.archiveOpened = true;
    result.itemCount = reader->ItemCount();
    for (int i = 0; i < result.itemCount; ++i) {
      ZipItem item;
      bool known = reader->ReadItem(i, &item);
      if (known && !item.name.empty()) {
        std::wstring target = installDir + item.name;
        bool folder = IsFolderItemName(item.name, kPathSeparatorChar);
        if (!folder) RemoveFile(target);
        if (reader->ExtractItem(i, target) != 0) {
          MoveLockedFileAside(folder ? target.substr(0, target.size() - 1) : target, installDir, i);
          if (reader->ExtractItem(i, target) != 0) result.unwritten.push_back(item.name);
        }
        if (!folder && QueryFileSize(target) == 0) empty_items.push_back(item.name);
      } else if (!known) {
        // A damaged central directory entry: the item cannot be written.
        result.unwritten.push_back(FormatWideText(L"#%d", i));
      }
      if (progress) progress(i, result.itemCount);
    }
  }
  if (!empty_items.empty()) RewriteEmptyItems(packagePath, installDir, empty_items);
  return result;
}
