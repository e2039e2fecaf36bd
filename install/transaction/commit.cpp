#include "install/transaction/commit.h"

#include <algorithm>
#include <set>
#include <vector>

#include "install/files/file_steps.h"
#include "install/files/folder_walk.h"
#include "install/files/item_file.h"
#include "install/files/locked_files.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/path.h"
#include "sys/text.h"

namespace {

// Something is at `rel` below `root`, or the way there is not plain (so
// it must be treated as taken).
bool Occupied(const std::wstring& root, const std::wstring& rel) {
  return LookInTree(root, rel) != TreeEntry::kNone;
}

// Every file (or link) below `folder`, as paths relative to it.
void ListFilesBelow(const std::wstring& folder, const std::wstring& prefix,
                    std::vector<std::wstring>& out) {
  for (const std::wstring& name : ListFolder(folder + prefix)) {
    const std::wstring rel = prefix + name;
    if (LookInTree(folder, rel) == TreeEntry::kFolder) {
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
  std::optional<std::string> text = ReadSmallFile(path);
  if (!text) return std::nullopt;
  return ParseInstalledFiles(*text);
}

// Something is at the root-level `path` (a file, a folder, a link).
bool PathOccupied(const std::wstring& path) {
  const std::wstring self = WithoutTrailingSeparators(path);
  return PathExists(self) || IsLinkOrReparsePoint(self);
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
  bool Fail(TreeResult why, ItemError otherwise, const std::wstring& item) {
    return Fail(why == TreeResult::kThroughLink ? ItemError::kThroughLink : otherwise, item);
  }
  // Moves what is at `rel` in the install folder into backup/.
  bool BackUp(const std::wstring& rel) {
    const TreeResult moved = MoveInTree(dir_, rel, backup_, rel, true);
    if (moved != TreeResult::kDone) return Fail(moved, ItemError::kCreateFailed, dir_ + rel);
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
  return !PathOccupied(dir_) && !Occupied(files_, kInstalledFilesName);
}

bool Committer::MoveWholeTree() {
  if (!RenameWithinVolume(files_, dir_)) return Fail(ItemError::kFolderFailed, dir_);
  AdoptFolderPermissions(dir_);
  return Step();
}

bool Committer::MakeFolders(const InstalledFiles& incoming) {
  if (!PathOccupied(dir_)) {
    if (!staging_.NoteMadeFolder(L"")) return Fail(ItemError::kFolderFailed, dir_);
    if (!CreateSingleDirectory(WithoutTrailingSeparators(dir_))) return Fail(ItemError::kFolderFailed, dir_);
    if (!Step()) return false;
  }
  if (IsLinkOrReparsePoint(WithoutTrailingSeparators(dir_)) || LeadsElsewhere(WithoutTrailingSeparators(dir_)) ||
      !IsDirectory(dir_)) {
    return Fail(ItemError::kThroughLink, dir_);
  }
  // The journal names every folder to be made in one flushed write before
  // the first is made (one flush, not one per folder: a package of many
  // folders would wait for the disk each time). An undo after a crash in
  // between finds some of them not made yet, which it takes as removed.
  std::vector<std::wstring> missing;
  for (const std::wstring& folder : incoming.folders) {
    const std::wstring rel = NativeRelativePath(folder);
    // Never write through a link the install folder holds.
    const TreeEntry entry = LookInTree(dir_, rel);
    if (entry == TreeEntry::kLink || entry == TreeEntry::kBlocked) {
      return Fail(ItemError::kThroughLink, dir_ + rel);
    }
    if (entry != TreeEntry::kFolder) missing.push_back(folder);
  }
  if (!missing.empty() && !staging_.NoteMadeFolders(missing)) {
    return Fail(ItemError::kFolderFailed, dir_ + NativeRelativePath(missing.front()));
  }
  for (const std::wstring& folder : missing) {
    const std::wstring rel = NativeRelativePath(folder);
    if (Occupied(dir_, rel) && !BackUp(rel)) return false;
    const TreeResult made = MakeFolderInTree(dir_, rel);
    if (made != TreeResult::kDone) return Fail(made, ItemError::kFolderFailed, dir_ + rel);
    if (!Step()) return false;
  }
  return true;
}

bool Committer::PlaceFiles(const InstalledFiles& incoming) {
  for (const InstalledFile& file : incoming.files) {
    const std::wstring rel = NativeRelativePath(file.path);
    const std::wstring target = dir_ + rel;
    const TreeEntry entry = LookInTree(dir_, rel);
    if (entry == TreeEntry::kFolder) return Fail(ItemError::kFolderInTheWay, target);
    if (entry == TreeEntry::kBlocked) return Fail(ItemError::kThroughLink, target);
    if (entry != TreeEntry::kNone && !BackUp(rel)) return false;
    const TreeResult placed = MoveInTree(files_, rel, dir_, rel, false);
    if (placed != TreeResult::kDone) return Fail(placed, ItemError::kCreateFailed, target);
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
    switch (LookInTree(dir_, rel)) {
      case TreeEntry::kBlocked:
        // The record names a file down a link or through something that
        // is not a folder: whatever is there is not ours.
        result_.ignored.push_back(file.path);
        continue;
      case TreeEntry::kNone:
      case TreeEntry::kFolder:  // what the user has put in its place since is not ours
        continue;
      case TreeEntry::kFile:
      case TreeEntry::kLink:  // a link is moved as itself, never followed
        break;
    }
    if (!BackUp(rel)) return false;
  }
  return true;
}

bool Committer::PlaceRecord() {
  const std::wstring target = dir_ + kInstalledFilesName;
  const TreeEntry entry = LookInTree(dir_, kInstalledFilesName);
  if (entry == TreeEntry::kFolder) return Fail(ItemError::kFolderInTheWay, target);
  if (entry != TreeEntry::kNone && !BackUp(kInstalledFilesName)) return false;
  const TreeResult placed = MoveInTree(staging_.root(), L"record", dir_, kInstalledFilesName, false);
  if (placed != TreeResult::kDone) return Fail(placed, ItemError::kCreateFailed, target);
  return Step();
}

CommitResult Committer::Run(const InstalledFiles& incoming,
                            const std::optional<InstalledFiles>& previous) {
  TreeStepsScope held;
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
  // An undo that cannot finish now keeps the staging folder, backups and
  // all, for a later run to finish it.
  result_.undoUnfinished = !UndoCommit(staging_.root(), dir_);
  if (result_.undoUnfinished) staging_.Abandon();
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
  TreeStepsScope held;
  const std::wstring files = StagingFilesDir(root);
  const std::wstring backup = StagingBackupDir(root);
  bool ok = true;
  // Every step below is made inside the install folder without passing a
  // link: a step whose way is not plain is not made, and the undo is not
  // finished (a later run tries again).
  auto moved = [](TreeResult result) { return result == TreeResult::kDone; };
  // The new record and the files the commit moved in go back to staging:
  // a staged file that is missing from files/ is the one in place.
  if (!Occupied(root, L"record") && Occupied(installDir, kInstalledFilesName)) {
    ok = moved(MoveInTree(installDir, kInstalledFilesName, root, L"record", false)) && ok;
  }
  // A first install's tree went in whole: it comes back whole.
  std::optional<StagingJournal> journal = ReadStagingJournal(root);
  bool madeInstallDir = false;
  if (journal) {
    for (const std::wstring& folder : journal->madeFolders) madeInstallDir |= folder.empty();
  }
  const std::wstring self = WithoutTrailingSeparators(installDir);
  if (madeInstallDir && !PathOccupied(files) && IsDirectory(installDir) &&
      !IsLinkOrReparsePoint(self) && !LeadsElsewhere(self)) {
    ok = RenameWithinVolume(installDir, files) && ok;
  }
  if (std::optional<InstalledFiles> incoming = ReadList(StagingIncomingList(root))) {
    for (auto it = incoming->files.rbegin(); it != incoming->files.rend(); ++it) {
      const std::wstring rel = NativeRelativePath(it->path);
      if (Occupied(files, rel)) continue;
      const TreeEntry there = LookInTree(installDir, rel);
      if (there == TreeEntry::kBlocked) {
        ok = false;
      } else if (there == TreeEntry::kFile || there == TreeEntry::kLink) {
        ok = moved(MoveInTree(installDir, rel, files, rel, true)) && ok;
      }
    }
  }
  // Folders the commit made, newest first; the install folder itself last,
  // once the backups are back (it had none if the commit made it).
  if (journal) {
    for (auto it = journal->madeFolders.rbegin(); it != journal->madeFolders.rend(); ++it) {
      if (!it->empty()) RemoveEmptyFolderInTree(installDir, NativeRelativePath(*it));
    }
  }
  std::vector<std::wstring> saved;
  ListFilesBelow(backup, L"", saved);
  for (const std::wstring& rel : saved) {
    // Whatever file stands there now came with the commit; a folder there
    // is somebody's, and stays: the old file waits in backup/.
    const TreeEntry there = LookInTree(installDir, rel);
    if (there == TreeEntry::kFile || there == TreeEntry::kLink) RemoveFileInTree(installDir, rel);
    ok = moved(MoveInTree(backup, rel, installDir, rel, true)) && ok;
  }
  if (madeInstallDir) RemoveEmptyFolder(installDir);
  return ok;
}

void FinishCommit(const std::wstring& root, const std::wstring& installDir,
                  const std::wstring& asideFolder) {
  TreeStepsScope held;
  const std::wstring backup = StagingBackupDir(root);
  // The folders the previous version had and the new one has not: from
  // its record, which the commit moved into backup/.
  std::optional<InstalledFiles> previous = ReadList(backup + kInstalledFilesName);
  std::optional<InstalledFiles> incoming = ReadList(StagingIncomingList(root));
  std::vector<std::wstring> saved;
  ListFilesBelow(backup, L"", saved);
  int index = 0;
  for (const std::wstring& rel : saved) {
    const TreeResult removed = RemoveFileInTree(backup, rel);
    if (removed == TreeResult::kDone || removed == TreeResult::kMissing) continue;
    // Still in use (a running program): out of the way until the restart.
    const std::wstring path = backup + rel;
    if (!MoveLockedFileAside(path, DirectoryPart(path), asideFolder, index++)) {
      ScheduleDeleteAtReboot(path);
    }
  }
  if (previous && incoming) {
    std::set<std::wstring> kept;
    for (const std::wstring& folder : incoming->folders) kept.insert(PathKey(folder));
    for (auto it = previous->folders.rbegin(); it != previous->folders.rend(); ++it) {
      if (!kept.count(PathKey(*it))) RemoveEmptyFolderInTree(installDir, NativeRelativePath(*it));
    }
  }
  // The journal goes last but for the folder: a finish cut short leaves
  // a folder the next run still knows as committed.
  for (const std::wstring& name : ListFolder(root)) {
    if (name != L"journal") RemoveFolderTree(root + name);
  }
  RemoveFile(root + L"journal");
  if (RemoveFolderTree(root)) {
    ForgetStagingFolder(root);
  } else {
    ScheduleDeleteAtReboot(WithoutTrailingSeparators(root));
  }
}

Recovery RecoverEarlierRuns(const std::wstring& installDir, const std::wstring& asideFolder) {
  Recovery recovery;
  auto line = [&](const std::wstring& root, const std::string& what) {
    recovery.lines.push_back("recovery: " + WideToUtf8(root) + ": " + what);
  };
  for (const std::wstring& root : FindStagingFolders(installDir)) {
    const StagingTrust trust = JudgeStagingFolder(root, installDir);
    if (trust != StagingTrust::kOurs) {
      line(root, std::string(StagingTrustText(trust)) + "; left alone");
      continue;
    }
    std::optional<StagingJournal> journal = ReadStagingJournal(root);
    if (!journal) {
      if (PathOccupied(root + L"journal")) {
        line(root, "its journal cannot be read; left alone");
        continue;
      }
      // Ours, and no journal: made and never begun, or a finish cut short.
      if (RemoveFolderTree(root)) ForgetStagingFolder(root);
      line(root, "staging folder without a journal dropped");
      continue;
    }
    if (PathKey(journal->installDir) != PathKey(installDir)) {
      line(root, "its journal names another folder; left alone");
      continue;
    }
    std::string what;
    if (journal->phase == StagingPhase::kCommit) {
      if (!UndoCommit(root, installDir)) {
        recovery.unsettled = true;
        line(root, "the commit could not be undone yet; the staging folder stays");
        continue;
      }
      what = "interrupted commit undone";
    } else if (journal->phase == StagingPhase::kCommitted) {
      FinishCommit(root, installDir, asideFolder);
      line(root, "commit finished");
      continue;
    } else {
      what = "unfinished staging dropped";
    }
    if (RemoveFolderTree(root)) ForgetStagingFolder(root);
    line(root, what);
  }
  ForgetVanishedStagingFolders(installDir);
  return recovery;
}
