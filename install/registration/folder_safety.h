// Whether a folder may receive the product. An installation writes into its
// folder and the uninstaller later removes what it finds recorded there, so
// a folder whose loss would hurt (a drive root, the home folder, a folder
// of the system, somebody's documents) is never an install folder.
// Stateless; any thread; failures are verdicts, never exceptions.
#pragma once

#include <string>
#include <vector>

enum class FolderRefusal {
  kNone,            // the folder may be used
  kNotAbsolute,     // a path that depends on the current folder
  kDriveRoot,       // 'C:\', '\\server\share\', '/'
  kHomeFolder,      // the user's home folder itself
  kSystemFolder,    // a known folder of the system or the user, or inside the system's own
  kLink,            // the folder itself is a link, junction or other reparse point
  kNotAFolder,      // something else (a file) has that name
  kForeignContent,  // not empty, and no install of ours is in it
};

// The reason in English, for the standard error stream and the support log
// ("it is a drive root", ...); empty for kNone.
const char* FolderRefusalReason(FolderRefusal refusal);

// The folders an install folder may not be (`exact`), and those it may not
// lie in either (`trees`), as the system names them; `home` is the user's
// home folder.
struct ProtectedFolders {
  std::wstring home;
  std::vector<std::wstring> exact;
  std::vector<std::wstring> trees;
};
// The running system's. Platform files.
ProtectedFolders QueryProtectedFolders();

// The judgement of the path alone, on its text: "." and ".." are resolved,
// repeated separators and the case of the letters (Windows) do not matter.
FolderRefusal JudgeFolderPath(const std::wstring& folder, const ProtectedFolders& protected_folders);

// True when `folder` holds an installation of this product: its record of
// installed files, or a main.ini whose [uinfo] "app" is the product's id
// (installs made before the record existed have only that).
bool HoldsOurInstall(const std::wstring& folder);
// True when `folder` holds a main.ini (a regular file, not a link) whose
// [uinfo] "app" names this product.
bool HoldsOurMainIni(const std::wstring& folder);

// The whole judgement of an install folder (ending in a separator or not):
// its path as written and as the system resolves it (a link on the way to
// it counts as where it leads), the folder itself not a link, and when it
// exists, empty or holding an install of ours.
FolderRefusal JudgeInstallFolder(const std::wstring& folder);

// --- platform parts, used by the judgement above ---
// `path` with its root split off: "c:" / "\\server\share" (lower-cased) on
// Windows, "" on Linux; false when the path has no root of its own. The
// remainder keeps its separators.
bool SplitPathRoot(const std::wstring& path, std::wstring* root, std::wstring* rest);
// The letters of a name as the file system compares them (Windows folds
// the case; Linux keeps it).
std::wstring FoldNameCase(const std::wstring& name);
// `path` with the part of it that exists resolved by the system (links
// followed); `path` itself when nothing of it can be resolved.
std::wstring ResolveExistingPart(const std::wstring& path);
