// Putting a staged version in place of the installed one, and taking it
// back out when that cannot be finished. Works on a staging folder
// (staging_area.h) whose files/ holds every item of `incoming`, complete
// and checked.
//
// The commit, in this order, each step a rename within one volume or a
// folder made (and noted in the journal first):
//   1. the staging folder's volume is flushed to the disk, then the journal
//      says "commit" (incoming.lst and record are written first; an item
//      named like the record of installed files is left out);
//   When there is no install folder yet, 2-4 are one step: the install
//   folder is noted as made and files/ is renamed to it, whole.
//   2. the install folder and every folder of `incoming` that is missing
//      are made (a file in the way of a folder goes to backup/);
//   3. per file of `incoming`: the file at its place (if any) moves to
//      backup/, the staged one moves in; a file in use can be renamed, so
//      it moves aside like any other;
//   4. files of `previous` that `incoming` lacks move to backup/;
//   5. the record of installed files moves to backup/ and the new one in;
//   6. the journal says "committed".
// Undo (in the run, or by the next run after a crash): every file the
// commit moved in goes back to files/, the folders it made are removed,
// and every file in backup/ goes back to its place; each step looks at
// what is there, so an undo that is itself cut short, or that cannot
// finish (a folder now stands where an old file goes back), can run again:
// the staging folder stays until one does.
// No step here, nor in the finish, passes a link: each acts inside the
// install folder and the staging folder through plain folders only
// (file_steps.h: the steps inside a tree); a line of the previous
// record whose way is not plain is ignored (CommitResult::ignored).
// Finish: the backups are deleted (a file still in use is moved aside
// the way locked files are, locked_files.h), folders of `previous` that
// are now empty and not in `incoming` are removed, the staging folder goes.
//
// Durability (a power cut at any moment, not only a killed process). The
// staged files are not flushed one by one: each is handed to the disk's
// write-back when closed, and one flush of the volume before the journal
// says "commit" puts all of them, and the folders holding them, on the disk.
// So no file reaches the install folder whose data could still be lost:
// a file there is whole, the old one or the new one. What this relies on:
//   - a rename within one volume is atomic: after a crash the file is at
//     its old name or at its new one;
//   - the journaling file systems the installer meets (ext4, xfs, btrfs,
//     NTFS) make metadata changes durable in the order they were made, and
//     a flush of the journal file (fsync, FlushFileBuffers) makes every
//     earlier rename and folder change of its volume durable with it: once
//     "committed" is on the disk, so is every rename of the commit, and a
//     crash before it leaves a prefix of them, which the undo handles;
//   - the staging folder, the backups and the install folder share the
//     volume (staging_area.h).
// The next run's undo and finish look at what is there rather than trust a
// count of steps, so they work on whatever prefix survived.
//
// Thread: the worker thread. Failure: results; the install folder holds
// either version whole after each call, whatever it returns.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "install/archive/item_error.h"
#include "install/files/installed_files.h"
#include "install/transaction/staging_area.h"

// For tests: what happens after commit step `step` (1, 2, ...).
enum class CommitFault { kNone, kFail, kCrash };
using CommitFaultHook = std::function<CommitFault(int step)>;

struct CommitResult {
  bool committed = false;
  // A fault hook stood in for a killed process: the commit stopped where
  // it was and nothing was undone.
  bool abandoned = false;
  // Why not: the reason and the path that could not be moved or made.
  ItemError error = ItemError::kNone;
  std::wstring item;
  int steps = 0;  // steps taken
  // The commit failed and its undo could not finish (something stands
  // where an old file must go back, or the way there is not plain): the
  // staging folder is kept, backups and all, for a later run to finish.
  bool undoUnfinished = false;
  // Lines of the previous record whose path does not lead down plain
  // folders of the install folder: ignored, never followed.
  std::vector<std::wstring> ignored;
};

CommitResult CommitStaged(StagingArea& staging, const InstalledFiles& incoming,
                          const std::optional<InstalledFiles>& previous,
                          const CommitFaultHook& fault = nullptr);

// Undoes what the commit of the staging folder `root` into `installDir`
// did; true when every file is back.
bool UndoCommit(const std::wstring& root, const std::wstring& installDir);

// Deletes the backups of the committed staging folder `root`, the folders
// the previous version no longer needs, and the staging folder.
// `asideFolder` (ending in a separator): where a backup still in use goes.
void FinishCommit(const std::wstring& root, const std::wstring& installDir,
                  const std::wstring& asideFolder);

// Looks for staging folders earlier runs left for `installDir` and
// settles each that this installer made for this folder
// (staging_area.h: JudgeStagingFolder) by its journal: drops one that
// never began its commit, undoes one whose commit was cut short, finishes
// one that committed. Anything else named like one is left alone.
struct Recovery {
  std::vector<std::string> lines;  // one for the support log per folder found
  // A cut commit could not be undone yet: the install folder may hold
  // parts of two versions, and nothing may be committed over it.
  bool unsettled = false;
};
Recovery RecoverEarlierRuns(const std::wstring& installDir, const std::wstring& asideFolder);
