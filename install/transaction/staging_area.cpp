#include "install/transaction/staging_area.h"

#include <cstdint>

#include "install/files/cache_files.h"
#include "install/files/file_steps.h"
#include "install/files/folder_walk.h"
#include "install/files/item_file.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/path.h"
#include "sys/text.h"

namespace {

constexpr char kJournalHeader[] = "tazel-install-journal 1";

// ".<name>.staging-" for the install folder's own name.
std::wstring StagingPrefix(const std::wstring& installDir) {
  return L"." + FileNamePart(WithoutTrailingSeparators(installDir)) + L".staging-";
}

// The folder staging folders go in: the parent, unless the install folder
// exists on another volume than its parent (a mount point).
std::wstring StagingBase(const std::wstring& installDir) {
  const std::wstring parent = DirectoryPart(WithoutTrailingSeparators(installDir));
  if (IsDirectory(installDir) && IsDirectory(parent) && !OnSameVolume(installDir, parent)) {
    return installDir;
  }
  return parent;
}

const char* PhaseName(StagingPhase phase) {
  switch (phase) {
    case StagingPhase::kStaging: return "staging";
    case StagingPhase::kCommit: return "commit";
    case StagingPhase::kCommitted: return "committed";
  }
  return "staging";
}

std::wstring JournalPath(const std::wstring& root) { return root + L"journal"; }

constexpr char kNoteHeader[] = "tazel-staging-note 1";
constexpr wchar_t kNotePrefix[] = L"staging-";

// The note's file for `root`: named by a hash of the folder's path, so a
// run finds it without reading the others; what it says is checked.
std::wstring NotePath(const std::wstring& state, const std::wstring& root) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : WideToUtf8(PathKey(WithoutTrailingSeparators(root)))) {
    hash = (hash ^ c) * 1099511628211ull;
  }
  return state + kNotePrefix +
         Utf8ToWide(FormatText("%016llx", static_cast<unsigned long long>(hash)));
}

struct Note {
  std::wstring root, installDir;
  std::string identity;
};

std::optional<Note> ReadNote(const std::wstring& path) {
  std::int64_t age = 0;
  ScopedFile file = OpenOwnFileForReading(path, age);
  if (!file) return std::nullopt;
  const std::optional<std::string> read = ReadOpenFile(file.get(), 4096);
  if (!read) return std::nullopt;
  const std::string& text = *read;
  Note note;
  bool header = false;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    if (!header) {
      if (line != kNoteHeader) return std::nullopt;
      header = true;
    } else if (line.compare(0, 5, "root ") == 0) {
      note.root = Utf8ToWide(line.substr(5));
    } else if (line.compare(0, 7, "folder ") == 0) {
      note.installDir = Utf8ToWide(line.substr(7));
    } else if (line.compare(0, 3, "id ") == 0) {
      note.identity = line.substr(3);
    }
  }
  if (!header || note.root.empty() || note.installDir.empty() || note.identity.empty()) {
    return std::nullopt;
  }
  return note;
}

bool WriteNote(const std::wstring& root, const std::wstring& installDir) {
  const std::wstring state = InstallerStateFolder(true);
  const std::string identity = FileIdentity(root);
  if (state.empty() || identity.empty()) return false;
  const std::wstring path = NotePath(state, root);
  RemoveFile(path);  // a note of a folder of that name long gone
  return AppendLineDurably(path, std::string(kNoteHeader) + "\nroot " + WideToUtf8(root) +
                                     "\nfolder " + WideToUtf8(installDir) + "\nid " + identity);
}

}  // namespace

std::wstring StagingFilesDir(const std::wstring& root) { return root + L"files" + kPathSeparator; }
std::wstring StagingBackupDir(const std::wstring& root) { return root + L"backup" + kPathSeparator; }
std::wstring StagingIncomingList(const std::wstring& root) { return root + L"incoming.lst"; }
std::wstring StagingRecord(const std::wstring& root) { return root + L"record"; }

std::unique_ptr<StagingArea> StagingArea::Create(const std::wstring& installDir, bool* diskFull) {
  *diskFull = false;
  const std::wstring base = StagingBase(installDir);
  if (base.empty()) return nullptr;
  // Parents the install folder needs are made now, the staging folder
  // lives in one; which of them this run made is kept, to remove them
  // again when nothing is committed.
  std::vector<std::wstring> made;
  for (std::wstring missing = WithoutTrailingSeparators(base); !missing.empty() && !PathExists(missing);
       missing = WithoutTrailingSeparators(DirectoryPart(missing))) {
    made.insert(made.begin(), missing);
    if (DirectoryPart(missing).empty()) break;
  }
  for (const std::wstring& folder : made) {
    if (!CreateSingleDirectory(folder)) {
      *diskFull = LastErrorIsDiskFull();
      for (auto it = made.rbegin(); it != made.rend(); ++it) RemoveEmptyFolder(*it);
      return nullptr;
    }
  }
  std::wstring root = CreatePrivateFolder(base, StagingPrefix(installDir));
  std::unique_ptr<StagingArea> area;
  if (!root.empty()) area.reset(new StagingArea(installDir, root, made));
  if (!root.empty() && WriteNote(root, installDir) &&
      AppendLineDurably(JournalPath(root), std::string(kJournalHeader) + "\nfolder " +
                                               WideToUtf8(installDir) + "\nphase staging") &&
      CreateSingleDirectory(StagingFilesDir(root)) && CreateSingleDirectory(StagingBackupDir(root))) {
    return area;
  }
  *diskFull = LastErrorIsDiskFull();
  area.reset();  // the folder goes, and its note if one was made
  if (root.empty()) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) RemoveEmptyFolder(*it);
  }
  return nullptr;
}

StagingArea::StagingArea(std::wstring installDir, std::wstring root, std::vector<std::wstring> madeParents)
    : installDir_(std::move(installDir)), root_(std::move(root)), madeParents_(std::move(madeParents)) {}

StagingArea::~StagingArea() {
  if (abandoned_) return;
  // The note stays while anything of the folder does, so that the next
  // run may drop the rest.
  if (RemoveFolderTree(root_)) ForgetStagingFolder(root_);
  // Parents made for an install folder that never came stay only when
  // something else is in them now.
  if (!IsDirectory(installDir_)) {
    for (auto it = madeParents_.rbegin(); it != madeParents_.rend(); ++it) RemoveEmptyFolder(*it);
  }
}

std::wstring StagingArea::filesDir() const { return StagingFilesDir(root_); }

bool StagingArea::SetPhase(StagingPhase phase, const std::vector<std::wstring>& madeFolders) {
  std::string lines = std::string("phase ") + PhaseName(phase);
  for (const std::wstring& path : madeFolders) lines += "\nmade " + WideToUtf8(path);
  return AppendLineDurably(JournalPath(root_), lines);
}

bool StagingArea::NoteMadeFolder(const std::wstring& recordPath) {
  return AppendLineDurably(JournalPath(root_), "made " + WideToUtf8(recordPath));
}

bool StagingArea::NoteMadeFolders(const std::vector<std::wstring>& recordPaths) {
  std::string lines;
  for (const std::wstring& path : recordPaths) {
    if (!lines.empty()) lines += '\n';
    lines += "made " + WideToUtf8(path);
  }
  return AppendLineDurably(JournalPath(root_), lines);
}

std::optional<StagingJournal> ReadStagingJournal(const std::wstring& root) {
  const std::optional<std::string> read = ReadSmallFile(JournalPath(root));
  if (!read) return std::nullopt;
  const std::string& text = *read;
  StagingJournal journal;
  bool header = false, folder = false;
  std::size_t start = 0;
  // Only whole lines: the last one may have been cut off by a crash.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    if (!header) {
      if (line != kJournalHeader) return std::nullopt;
      header = true;
    } else if (line.compare(0, 7, "folder ") == 0) {
      journal.installDir = Utf8ToWide(line.substr(7));
      folder = true;
    } else if (line == "phase staging") {
      journal.phase = StagingPhase::kStaging;
    } else if (line == "phase commit") {
      journal.phase = StagingPhase::kCommit;
    } else if (line == "phase committed") {
      journal.phase = StagingPhase::kCommitted;
    } else if (line.compare(0, 5, "made ") == 0) {
      journal.madeFolders.push_back(Utf8ToWide(line.substr(5)));
    }
  }
  if (!header || !folder) return std::nullopt;
  return journal;
}

std::vector<std::wstring> FindStagingFolders(const std::wstring& installDir) {
  std::vector<std::wstring> found;
  const std::wstring prefix = StagingPrefix(installDir);
  std::wstring bases[] = {DirectoryPart(WithoutTrailingSeparators(installDir)), installDir};
  for (const std::wstring& base : bases) {
    if (base.empty()) continue;
    for (const std::wstring& name : ListFolder(base)) {
      if (name.compare(0, prefix.size(), prefix) == 0 && IsDirectory(base + name)) {
        found.push_back(base + name + kPathSeparator);
      }
    }
  }
  return found;
}

StagingTrust JudgeStagingFolder(const std::wstring& root, const std::wstring& installDir) {
  const std::wstring self = WithoutTrailingSeparators(root);
  if (PathKey(DirectoryPart(self)) == PathKey(installDir)) return StagingTrust::kInsideInstallFolder;
  if (IsLinkOrReparsePoint(self) || LeadsElsewhere(self)) return StagingTrust::kLink;
  const std::wstring state = InstallerStateFolder(false);
  std::optional<Note> note = state.empty() ? std::nullopt : ReadNote(NotePath(state, root));
  if (!note || PathKey(note->root) != PathKey(root)) return StagingTrust::kNotNoted;
  if (PathKey(note->installDir) != PathKey(installDir)) return StagingTrust::kNotedElsewhere;
  if (note->identity != FileIdentity(root)) return StagingTrust::kReplaced;
  return StagingTrust::kOurs;
}

const char* StagingTrustText(StagingTrust trust) {
  switch (trust) {
    case StagingTrust::kOurs: return "made by this installer for this folder";
    case StagingTrust::kNotNoted: return "not made by this installer";
    case StagingTrust::kNotedElsewhere: return "made for another install folder";
    case StagingTrust::kReplaced: return "not the folder this installer made there";
    case StagingTrust::kInsideInstallFolder: return "inside the install folder";
    case StagingTrust::kLink: return "a link";
  }
  return "unknown";
}

// Nothing of the installer's stays behind once nothing is pending: the
// state folder goes when empty, and so does the one it was made in.
static void RemoveStateFolderIfEmpty(const std::wstring& state) {
  const std::wstring folder = WithoutTrailingSeparators(state);
  if (RemoveEmptyFolder(folder)) RemoveEmptyFolder(WithoutTrailingSeparators(DirectoryPart(folder)));
}

void ForgetStagingFolder(const std::wstring& root) {
  const std::wstring state = InstallerStateFolder(false);
  if (state.empty()) return;
  RemoveFile(NotePath(state, root));
  RemoveStateFolderIfEmpty(state);
}

void ForgetVanishedStagingFolders(const std::wstring& installDir) {
  const std::wstring state = InstallerStateFolder(false);
  if (state.empty()) return;
  const std::wstring prefix = kNotePrefix;
  for (const std::wstring& name : ListFolder(state)) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::optional<Note> note = ReadNote(state + name);
    if (note && PathKey(note->installDir) == PathKey(installDir) &&
        !PathExists(WithoutTrailingSeparators(note->root)) && !IsLinkOrReparsePoint(WithoutTrailingSeparators(note->root))) {
      RemoveFile(state + name);
    }
  }
  RemoveStateFolderIfEmpty(state);
}
