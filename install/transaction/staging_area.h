// Where an installation prepares the new version before it replaces
// anything: a private folder beside the install folder, on its volume, so
// that moving a prepared file into place is a rename.
//
// Layout of one staging folder, "<base>.<name>.staging-<random>/" where
// <name> is the install folder's own name and <base> its parent (or the
// install folder itself when that is a mount point of another volume):
//   journal      the phase the run is in (below), one line per change
//   files/       the extracted items, by their paths in the package
//   backup/      files of the install folder moved out by the commit,
//                by their paths in the install folder
//   incoming.lst the record (installed_files.h) of what the commit brings
//   record       the same text, moved into the install folder as its
//                record of installed files at the end of the commit
//
// Journal (UTF-8, LF): "tazel-install-journal 1", "folder <install dir>",
// then "phase staging" | "phase commit" | "phase committed" as the run
// advances, and during the commit "made <path>" before each folder the
// commit creates in the install folder ("made " alone: the install folder
// itself; a first install, which renames files/ to it, writes that line
// with "phase commit"). The last phase line counts; a line cut off by a crash is
// ignored. Meaning for the next run:
//   staging    nothing in the install folder changed: drop the folder;
//   commit     files may be half moved: undo the commit (commit.h);
//   committed  the new version is in place: finish (drop the backups).
//
// The installer notes each staging folder it makes in a file of its own
// state folder (file_steps.h: InstallerStateFolder), for the user
// alone: the folder's path, the install folder it is for and the folder's
// file-system identity. Only a folder so noted, still the very folder
// noted, is one a later run may act on (IsOurStagingFolder); the note
// goes when the folder does.
//
// Thread: one thread at a time. Ownership: the object owns its folder and
// removes it, with the parent folders Create had to make (when empty),
// when destroyed, unless Abandon was called. Failure: results.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class StagingPhase { kStaging, kCommit, kCommitted };

struct StagingJournal {
  std::wstring installDir;
  StagingPhase phase = StagingPhase::kStaging;
  std::vector<std::wstring> madeFolders;  // record paths, in the order made
};

class StagingArea {
 public:
  // Makes the staging folder for `installDir` (ending in a separator) and
  // its journal in phase "staging". The install folder itself is not made;
  // its missing parents are. Null on failure; `diskFull` tells whether the
  // volume was full.
  static std::unique_ptr<StagingArea> Create(const std::wstring& installDir, bool* diskFull);
  ~StagingArea();
  StagingArea(const StagingArea&) = delete;
  StagingArea& operator=(const StagingArea&) = delete;

  const std::wstring& installDir() const { return installDir_; }
  // The staging folder and its parts, each ending in a separator.
  const std::wstring& root() const { return root_; }
  std::wstring filesDir() const;

  // Appends to the journal, flushed to the disk; false when it could not.
  // With `madeFolders`, their "made" lines follow the phase in one write.
  bool SetPhase(StagingPhase phase, const std::vector<std::wstring>& madeFolders = {});
  bool NoteMadeFolder(const std::wstring& recordPath);
  // The same for several folders, in one flushed write.
  bool NoteMadeFolders(const std::vector<std::wstring>& recordPaths);

  // Leaves the folder as it is (a test standing in for a killed run).
  void Abandon() { abandoned_ = true; }

 private:
  StagingArea(std::wstring installDir, std::wstring root, std::vector<std::wstring> madeParents);
  std::wstring installDir_;
  std::wstring root_;
  std::vector<std::wstring> madeParents_;  // deepest last
  bool abandoned_ = false;
};

// Paths inside a staging folder `root`.
std::wstring StagingFilesDir(const std::wstring& root);
std::wstring StagingBackupDir(const std::wstring& root);
std::wstring StagingIncomingList(const std::wstring& root);
std::wstring StagingRecord(const std::wstring& root);

// The journal of the staging folder `root`; null when it is missing or
// has no valid header and folder line.
std::optional<StagingJournal> ReadStagingJournal(const std::wstring& root);

// Folders named like staging folders of `installDir`, each ending in a
// separator: those in its parent, and those in the install folder itself
// (made there when it is a mount point); whose they are, this does not
// tell.
std::vector<std::wstring> FindStagingFolders(const std::wstring& installDir);

// Why a folder found by name is or is not one a later run may act on.
enum class StagingTrust {
  kOurs,            // noted by this user's installer for `installDir`, and still that folder
  kNotNoted,        // no note of ours names it (a look-alike, or planted)
  kNotedElsewhere,  // noted for another install folder
  kReplaced,        // noted, but the folder there now is another one (renamed away, swapped)
  kInsideInstallFolder,  // lies in the install folder, whose content is never trusted
  kLink,            // the folder itself is a link
};
StagingTrust JudgeStagingFolder(const std::wstring& root, const std::wstring& installDir);
// The reason in English, for the support log.
const char* StagingTrustText(StagingTrust trust);
// Drops the note of the staging folder `root` (once the folder is gone).
void ForgetStagingFolder(const std::wstring& root);
// Drops the notes made for `installDir` whose folder is gone.
void ForgetVanishedStagingFolders(const std::wstring& installDir);

