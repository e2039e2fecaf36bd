#include "install/commit.h"

#include <algorithm>
#include <set>
#include <vector>

#include "install/item_file.h"
#include "install/locked_files.h"
#include "install/staging_files.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/path.h"
#include "sys/text.h"

namespace {

// Something is at `path`: a file, a folder, or a link (even a dangling one).
bool Occupied(const std::wstring& path) { return PathExists(path) || IsLinkOrReparsePoint(path); }

std::wstring WithoutSeparator(std::wstring path) {
  while (path.size() > 1 && path.back() == kPathSeparatorChar) path.pop_back();
  return path;
}

// Moves `from` to `to`, making the folders `to` needs first.
bool MoveMakingFolders(const std::wstring& from, const std::wstring& to) {
  const std::wstring parent = DirectoryPart(to);
  if (!parent.empty() && !IsDirectory(parent) && !CreateDirectoryTree(parent)) return false;
  return RenameWithinVolume(from, to);
}

// Every file (or link) below `folder`, as paths relative to it.
void ListFilesBelow(const std::wstring& folder, const std::wstring& prefix,
                    std::vector<std::wstring>& out) {
  for (const std::wstring& name : ListFolder(folder + prefix)) {
    const std::wstring rel = prefix + name;
    const std::wstring path = folder + rel;
    if (IsDirectory(path) && !IsLinkOrReparsePoint(path)) {
      ListFilesBelow(folder, rel + kPathSeparator, out);
    } else {
      out.push_back(rel);
    }
  }
}

// Writes `text` to a new file at `path`; true when all of it is there.
bool WriteWholeFile(const std::wstring& path, const std::string& text) {
  ScopedFile file = OpenFile(path, "wb");
  if (!file) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  return std::fclose(file.release()) == 0 && ok;
}

std::optional<InstalledFiles> ReadList(const std::wstring& path) {
  ScopedFile file = OpenFile(path, "rb");
  if (!file) return std::nullopt;
  std::string text;
  char buffer[16384];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, got);
  return ParseInstalledFiles(text);
}

class Committer {
 public:
  Committer(StagingArea& staging, const CommitFaultHook& fault)
      : staging_(staging), fault_(fault), dir_(staging.installDir()),
        files_(staging.filesDir()), backup_(StagingBackupDir(staging.root())) {}

  CommitResult Run(const InstalledFiles& incoming, const std::optional<InstalledFiles>& previous);

 private:
  // After each step: false when the commit must stop (a failure, or a
  // fault hook's stand-in crash).
  bool Step() {
    ++result_.steps;
    const CommitFault fault = fault_ ? fault_(result_.steps) : CommitFault::kNone;
    if (fault == CommitFault::kCrash) result_.abandoned = true;
    if (fault == CommitFault::kFail) Fail(ItemError::kWriteFailed, L"#fault");
    return fault == CommitFault::kNone;
  }
  bool Fail(ItemError error, const std::wstring& item) {
    if (result_.error == ItemError::kNone) {
      result_.error = LastErrorIsDiskFull() ? ItemError::kDiskFull : error;
      result_.item = item;
    }
    return false;
  }
  // Moves what is at `target` (relative `rel`) into backup/.
  bool BackUp(const std::wstring& rel) {
    if (!MoveMakingFolders(dir_ + rel, backup_ + rel)) return Fail(ItemError::kCreateFailed, dir_ + rel);
    return Step();
  }
  // A first install (no install folder yet): the staged tree becomes the
  // install folder in one rename instead of one per item.
  bool CanMoveWholeTree() const;
  bool MoveWholeTree();
  bool MakeFolders(const InstalledFiles& incoming);
  bool PlaceFiles(const InstalledFiles& incoming);
  bool SetAsideObsolete(const InstalledFiles& incoming, const InstalledFiles& previous);
  bool PlaceRecord();

  StagingArea& staging_;
  const CommitFaultHook& fault_;
  const std::wstring dir_, files_, backup_;
  CommitResult result_;
};

bool Committer::CanMoveWholeTree() const {
  // An item named like the record stays behind, so it must not come along.
  return !Occupied(dir_) && !Occupied(files_ + kInstalledFilesName);
}

bool Committer::MoveWholeTree() {
  if (!RenameWithinVolume(files_, dir_)) return Fail(ItemError::kFolderFailed, dir_);
  AdoptFolderPermissions(dir_);
  return Step();
}

bool Committer::MakeFolders(const InstalledFiles& incoming) {
  if (!IsDirectory(dir_)) {
    if (!staging_.NoteMadeFolder(L"")) return Fail(ItemError::kFolderFailed, dir_);
    if (!CreateSingleDirectory(WithoutSeparator(dir_))) return Fail(ItemError::kFolderFailed, dir_);
    if (!Step()) return false;
  }
  // The journal names every folder to be made in one flushed write before
  // the first is made (one flush, not one per folder: a package of many
  // folders would wait for the disk each time). An undo after a crash in
  // between finds some of them not made yet, which it takes as removed.
  std::vector<std::wstring> missing;
  for (const std::wstring& folder : incoming.folders) {
    const std::wstring path = dir_ + NativeRelativePath(folder);
    // Never write through a link the install folder holds.
    if (IsLinkOrReparsePoint(path)) return Fail(ItemError::kThroughLink, path);
    if (!IsDirectory(path)) missing.push_back(folder);
  }
  if (!missing.empty() && !staging_.NoteMadeFolders(missing)) {
    return Fail(ItemError::kFolderFailed, dir_ + NativeRelativePath(missing.front()));
  }
  for (const std::wstring& folder : missing) {
    const std::wstring rel = NativeRelativePath(folder);
    const std::wstring path = dir_ + rel;
    if (Occupied(path) && !BackUp(rel)) return false;
    if (!CreateSingleDirectory(path)) return Fail(ItemError::kFolderFailed, path);
    if (!Step()) return false;
  }
  return true;
}

bool Committer::PlaceFiles(const InstalledFiles& incoming) {
  for (const InstalledFile& file : incoming.files) {
    const std::wstring rel = NativeRelativePath(file.path);
    const std::wstring target = dir_ + rel;
    if (IsDirectory(target) && !IsLinkOrReparsePoint(target)) {
      return Fail(ItemError::kFolderInTheWay, target);
    }
    if (Occupied(target) && !BackUp(rel)) return false;
    if (!RenameWithinVolume(files_ + rel, target)) return Fail(ItemError::kCreateFailed, target);
    AdoptFolderPermissions(target);
    if (!Step()) return false;
  }
  return true;
}

bool Committer::SetAsideObsolete(const InstalledFiles& incoming, const InstalledFiles& previous) {
  std::set<std::wstring> kept;
  for (const InstalledFile& file : incoming.files) kept.insert(PathKey(file.path));
  for (const InstalledFile& file : previous.files) {
    if (kept.count(PathKey(file.path))) continue;
    const std::wstring rel = NativeRelativePath(file.path);
    const std::wstring path = dir_ + rel;
    // What the user has put in its place since is not ours to remove.
    if (!Occupied(path) || (IsDirectory(path) && !IsLinkOrReparsePoint(path))) continue;
    if (!BackUp(rel)) return false;
  }
  return true;
}

bool Committer::PlaceRecord() {
  const std::wstring target = dir_ + kInstalledFilesName;
  if (Occupied(target) && !BackUp(kInstalledFilesName)) return false;
  if (!RenameWithinVolume(StagingRecord(staging_.root()), target)) {
    return Fail(ItemError::kCreateFailed, target);
  }
  return Step();
}

CommitResult Committer::Run(const InstalledFiles& incoming,
                            const std::optional<InstalledFiles>& previous) {
  const std::string text = FormatInstalledFiles(incoming);
  if (!ParseInstalledFiles(text)) {
    Fail(ItemError::kDamagedEntry, dir_ + kInstalledFilesName);  // a name no record can hold
    return result_;
  }
  // Written plainly: the flush below puts them on the disk with the items.
  if (!WriteWholeFile(StagingIncomingList(staging_.root()), text) ||
      !WriteWholeFile(StagingRecord(staging_.root()), text)) {
    Fail(ItemError::kWriteFailed, StagingRecord(staging_.root()));
    return result_;
  }
  // Every staged byte is on the disk before the journal lets the first
  // file into the install folder (see the header).
  if (!FlushFolderToDisk(staging_.root())) {
    Fail(ItemError::kWriteFailed, staging_.root());
    return result_;
  }
  const bool whole = CanMoveWholeTree();
  // A first install notes the install folder as made with the phase, in
  // one flushed write.
  if (!staging_.SetPhase(StagingPhase::kCommit, whole ? std::vector<std::wstring>{L""}
                                                      : std::vector<std::wstring>{})) {
    Fail(ItemError::kWriteFailed, staging_.root());
    return result_;
  }
  bool done = Step();
  if (done && whole) {
    done = MoveWholeTree();
  } else if (done) {
    done = MakeFolders(incoming) && PlaceFiles(incoming) &&
           (!previous || SetAsideObsolete(incoming, *previous));
  }
  done = done && PlaceRecord();
  if (done && !staging_.SetPhase(StagingPhase::kCommitted)) {
    done = Fail(ItemError::kWriteFailed, staging_.root());
  }
  if (done) done = Step();
  if (result_.abandoned) return result_;
  if (done) {
    result_.committed = true;
    return result_;
  }
  UndoCommit(staging_.root(), dir_);
  return result_;
}

}  // namespace

CommitResult CommitStaged(StagingArea& staging, const InstalledFiles& incoming,
                          const std::optional<InstalledFiles>& previous, const CommitFaultHook& fault) {
  // The record beside main.ini is the installer's: an item of that name
  // stays in staging.
  InstalledFiles kept = incoming;
  const std::wstring record = PathKey(kInstalledFilesName);
  kept.files.erase(std::remove_if(kept.files.begin(), kept.files.end(),
                                  [&](const InstalledFile& f) { return PathKey(f.path) == record; }),
                   kept.files.end());
  Committer committer(staging, fault);
  return committer.Run(kept, previous);
}

bool UndoCommit(const std::wstring& root, const std::wstring& installDir) {
  const std::wstring files = StagingFilesDir(root);
  const std::wstring backup = StagingBackupDir(root);
  bool ok = true;
  // The new record and the files the commit moved in go back to staging:
  // a staged file that is missing from files/ is the one in place.
  const std::wstring record = installDir + kInstalledFilesName;
  if (!Occupied(StagingRecord(root)) && Occupied(record)) {
    ok = RenameWithinVolume(record, StagingRecord(root)) && ok;
  }
  // A first install's tree went in whole: it comes back whole.
  std::optional<StagingJournal> journal = ReadStagingJournal(root);
  bool madeInstallDir = false;
  if (journal) {
    for (const std::wstring& folder : journal->madeFolders) madeInstallDir |= folder.empty();
  }
  if (madeInstallDir && !Occupied(files) && IsDirectory(installDir) && !IsLinkOrReparsePoint(installDir)) {
    ok = RenameWithinVolume(installDir, files) && ok;
  }
  if (std::optional<InstalledFiles> incoming = ReadList(StagingIncomingList(root))) {
    for (auto it = incoming->files.rbegin(); it != incoming->files.rend(); ++it) {
      const std::wstring rel = NativeRelativePath(it->path);
      if (!Occupied(files + rel) && Occupied(installDir + rel)) {
        ok = MoveMakingFolders(installDir + rel, files + rel) && ok;
      }
    }
  }
  // Folders the commit made, newest first; the install folder itself last,
  // once the backups are back (it had none if the commit made it).
  if (journal) {
    for (auto it = journal->madeFolders.rbegin(); it != journal->madeFolders.rend(); ++it) {
      if (!it->empty()) RemoveEmptyFolder(installDir + NativeRelativePath(*it));
    }
  }
  std::vector<std::wstring> saved;
  ListFilesBelow(backup, L"", saved);
  for (const std::wstring& rel : saved) {
    const std::wstring target = installDir + rel;
    // Whatever stands there now came with the commit.
    if (Occupied(target) && !(IsDirectory(target) && !IsLinkOrReparsePoint(target))) RemoveFile(target);
    ok = MoveMakingFolders(backup + rel, target) && ok;
  }
  if (madeInstallDir) RemoveEmptyFolder(installDir);
  return ok;
}

void FinishCommit(const std::wstring& root, const std::wstring& installDir,
                  const std::wstring& asideFolder) {
  const std::wstring backup = StagingBackupDir(root);
  // The folders the previous version had and the new one has not: from
  // its record, which the commit moved into backup/.
  std::optional<InstalledFiles> previous = ReadList(backup + kInstalledFilesName);
  std::optional<InstalledFiles> incoming = ReadList(StagingIncomingList(root));
  std::vector<std::wstring> saved;
  ListFilesBelow(backup, L"", saved);
  int index = 0;
  for (const std::wstring& rel : saved) {
    const std::wstring path = backup + rel;
    if (RemoveFile(path) || !Occupied(path)) continue;
    // Still in use (a running program): out of the way until the restart.
    if (!MoveLockedFileAside(path, DirectoryPart(path), asideFolder, index++)) {
      ScheduleDeleteAtReboot(path);
    }
  }
  if (previous && incoming) {
    std::set<std::wstring> kept;
    for (const std::wstring& folder : incoming->folders) kept.insert(PathKey(folder));
    for (auto it = previous->folders.rbegin(); it != previous->folders.rend(); ++it) {
      if (!kept.count(PathKey(*it))) RemoveEmptyFolder(installDir + NativeRelativePath(*it));
    }
  }
  if (!RemoveFolderTree(root)) ScheduleDeleteAtReboot(WithoutSeparator(root));
}

std::vector<std::string> RecoverEarlierRuns(const std::wstring& installDir,
                                            const std::wstring& asideFolder) {
  std::vector<std::string> lines;
  for (const std::wstring& root : FindStagingFolders(installDir)) {
    std::optional<StagingJournal> journal = ReadStagingJournal(root);
    std::string what;
    if (journal && PathKey(journal->installDir) != PathKey(installDir)) {
      continue;  // another install folder's, by the same name
    }
    if (journal && journal->phase == StagingPhase::kCommit) {
      if (!UndoCommit(root, installDir)) {
        lines.push_back("recovery: " + WideToUtf8(root) + ": the commit could not be undone yet");
        continue;
      }
      what = "interrupted commit undone";
    } else if (journal && journal->phase == StagingPhase::kCommitted) {
      FinishCommit(root, installDir, asideFolder);
      lines.push_back("recovery: " + WideToUtf8(root) + ": commit finished");
      continue;
    } else {
      what = "unfinished staging dropped";
    }
    RemoveFolderTree(root);
    lines.push_back("recovery: " + WideToUtf8(root) + ": " + what);
  }
  return lines;
}
