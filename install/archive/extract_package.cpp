#include "install/archive/extract_package.h"

#include <algorithm>
#include <memory>
#include <map>
#include <set>

#include "install/archive/item_name.h"
#include "install/archive/zip_reader.h"
#include "install/files/item_file.h"
#include "install/files/locked_files.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/path.h"
#include "sys/text.h"

bool PassesThroughLink(const std::wstring& installDir, const std::wstring& name, bool folder) {
  std::size_t stop = folder ? name.size() : name.rfind(kPathSeparatorChar);
  if (stop == std::wstring::npos) return false;
  for (std::size_t at = name.find(kPathSeparatorChar); at != std::wstring::npos && at <= stop;
       at = name.find(kPathSeparatorChar, at + 1)) {
    std::wstring part = installDir + name.substr(0, at);
    if (!PathExists(part)) return false;  // nothing below a missing folder exists yet
    if (IsLinkOrReparsePoint(part)) return true;
  }
  return false;
}

namespace {

// Writes item `index` to `target`, moving a file in the way aside once.
ItemError InstallItem(ZipReader& reader, std::int64_t index, const ZipItem& item,
                      const std::wstring& installDir, const std::wstring& asideFolder) {
  std::wstring target = installDir + item.name;
  bool folder = IsFolderItemName(item.name, kPathSeparatorChar);
  if (PassesThroughLink(installDir, item.name, folder)) return ItemError::kThroughLink;
  if (!folder) {
    // A file never replaces a folder, nor what the user keeps in it.
    if (IsDirectory(target)) return ItemError::kFolderInTheWay;
    RemoveFile(target);
  }
  ItemError error = reader.ExtractItem(index, target);
  // Only a file that is in the way is worth moving; wrong data stays wrong.
  if (error != ItemError::kCreateFailed && error != ItemError::kFolderFailed) return error;
  std::wstring in_the_way = folder ? target.substr(0, target.size() - 1) : target;
  if (!MoveLockedFileAside(in_the_way, installDir, asideFolder, static_cast<int>(index))) {
    return error;
  }
  return reader.ExtractItem(index, target);
}

// Writes again the items that came out empty: a file of an earlier
// installation that went away only after the first attempt gets its real
// content now; an item that is empty in the archive ends up empty again.
void RewriteEmptyItems(const std::wstring& packagePath, const std::wstring& installDir,
                       const std::vector<std::wstring>& empty_items) {
  std::unique_ptr<ZipReader> reader = ZipReader::Open(packagePath);
  if (!reader) return;
  for (std::int64_t i = 0; i < reader->ItemCount(); ++i) {
    ZipItem item;
    if (!reader->ReadItem(i, &item) || item.name.empty()) continue;
    if (std::find(empty_items.begin(), empty_items.end(), item.name) == empty_items.end()) continue;
    if (PassesThroughLink(installDir, item.name, false)) continue;
    std::wstring target = installDir + item.name;
    RemoveFile(target);
    reader->ExtractItem(i, target);
  }
}

// Notes an item that was written, with every folder on its way.
// A name the archive holds twice keeps one entry: the later item's, which
// is the one on disk.
void NoteWritten(const ZipItem& item, bool folder, std::set<std::wstring>& folders,
                 std::map<std::wstring, std::size_t>& files, InstalledFiles& written) {
  const std::wstring path = RecordPath(item.name);
  for (std::wstring& parent : RecordFoldersOf(path, folder)) {
    if (folders.insert(parent).second) written.folders.push_back(std::move(parent));
  }
  if (folder) return;
  auto [at, added] = files.emplace(path, written.files.size());
  if (added) written.files.push_back({path, item.size, item.crc32});
  else written.files[at->second] = {path, item.size, item.crc32};
}

}  // namespace

std::uint64_t RoomNeeded(std::uint64_t declaredTotal, std::int64_t itemCount) {
  constexpr std::uint64_t kBlock = 4096, kCommitRoom = 1024 * 1024;
  const std::uint64_t slack = static_cast<std::uint64_t>(std::max<std::int64_t>(itemCount, 0)) * kBlock;
  const std::uint64_t sum = declaredTotal + slack + kCommitRoom;
  return sum < declaredTotal ? UINT64_MAX : sum;
}

ExtractResult ExtractPackage(const std::wstring& packagePath, const std::wstring& installDir,
                             const ExtractProgress& progress) {
  ExtractResult result;
  std::vector<std::wstring> empty_items;
  const std::wstring aside_folder = DirectoryPart(packagePath);
  {
    std::unique_ptr<ZipReader> reader = ZipReader::Open(packagePath);
    if (!reader) return result;
    result.archiveOpened = true;
    result.itemCount = reader->ItemCount();
    result.uncompressedBytes = reader->DeclaredTotal();
    std::uint64_t free = 0;
    const std::uint64_t needed = RoomNeeded(result.uncompressedBytes, result.itemCount);
    if (QueryFreeSpace(installDir, &free) && free < needed) {
      result.noRoom = true;
      result.roomNeeded = needed;
      result.roomAvailable = free;
      return result;
    }
    std::set<std::wstring> folders;
    std::map<std::wstring, std::size_t> files;
    for (std::int64_t i = 0; i < result.itemCount; ++i) {
      ZipItem item;
      if (!reader->ReadItem(i, &item)) {
        result.failures.push_back({FormatWideText(L"#%lld", static_cast<long long>(i)),
                                   ItemError::kDamagedEntry});
      } else if (item.name.empty()) {
        // Installed nowhere, but part of the package all the same.
        ItemError error = reader->ExtractItem(i, std::wstring());
        if (error != ItemError::kNone) {
          result.failures.push_back({FormatWideText(L"#%lld", static_cast<long long>(i)), error});
        }
      } else {
        ItemError error = InstallItem(*reader, i, item, installDir, aside_folder);
        if (error != ItemError::kNone) result.failures.push_back({item.name, error});
        bool folder = IsFolderItemName(item.name, kPathSeparatorChar);
        if (error == ItemError::kNone) NoteWritten(item, folder, folders, files, result.written);
        if (error == ItemError::kNone && !folder && QueryFileSize(installDir + item.name) == 0) {
          empty_items.push_back(item.name);
        }
      }
      if (progress && !progress(i, result.itemCount) && i + 1 < result.itemCount) {
        result.cancelled = true;
        return result;
      }
    }
  }
  if (!empty_items.empty()) RewriteEmptyItems(packagePath, installDir, empty_items);
  return result;
}
