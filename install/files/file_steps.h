// The file-system operations an upgrade's staging and commit are made of,
// one layer over each platform. Stateless; any thread; failures are
// results (with LastErrorIsDiskFull telling one kind apart).
//
// Every move here is a rename within one volume: it never copies, so a
// file is either at its old name or at its new one, whole.
#pragma once

#include <string>
#include <vector>

// Makes a new folder `<parent><prefix><random>` that only the installer's
// user (Windows: the private access list of sys/private_security_win.h)
// may read, write or plant anything in, hidden where the system has such
// a flag. The path with a trailing separator, or empty.
std::wstring CreatePrivateFolder(const std::wstring& parent, const std::wstring& prefix);

// Renames the file or folder `from` to `to`, which must not exist; fails
// rather than copy across volumes. Links are moved, never followed.
bool RenameWithinVolume(const std::wstring& from, const std::wstring& to);

// True when the existing paths `a` and `b` lie on one volume, so that a
// rename between them cannot turn into a copy.
bool OnSameVolume(const std::wstring& a, const std::wstring& b);

// A file just moved out of the private staging folder into `path` takes
// the permissions its new folder hands down (Windows: the inherited access
// list instead of the staging folder's; Linux: the item's own mode is
// kept, nothing to do).
void AdoptFolderPermissions(const std::wstring& path);

// Appends `line` to the file at `path` (made when missing, owner-only) and
// flushes it to the disk before returning; true when it is there.
bool AppendLineDurably(const std::wstring& path, const std::string& line);

// Puts everything written below `folder` so far on the disk, file data and
// names: afterwards a power cut loses none of it. One call for a whole
// staged tree instead of a flush per file: Linux syncs the file system
// that holds `folder` (syncfs); Windows flushes the volume, or each file
// below `folder` where the process may not open the volume. True when the
// system reported success.
bool FlushFolderToDisk(const std::wstring& folder);

// Hands what was written below `folder` so far to the disk while more is
// still being written, so that the FlushFolderToDisk before the commit
// finds little left; promises nothing by itself. Linux: touches `folder`
// and syncs it, which commits the file system's journal; where a journal
// commit writes the data of the files whose blocks it allocates first
// (ext4's default), that brings every file whose write-back began at its
// close, and leaves alone the files nobody started writing back, such as
// the partial package beside (a syncfs would write its tens of MB, which
// are removed before the commit). Windows: nothing; the system's lazy
// writer already writes file data within about a second, and the final
// flush has no cheaper early form.
void FlushFolderEarly(const std::wstring& folder);

// --- Steps inside a tree, never through a link ---
// Each takes a root folder (ending in a separator; the caller has judged
// the root itself) and a path relative to it (this system's separators).
// Every folder between the root and the item must be a plain folder: on
// Linux each is opened from the one above it without following a link
// (openat, O_NOFOLLOW) and the step is made relative to the last one
// opened; on Windows each is opened as itself, refused when it is a
// reparse point or leads elsewhere (folder_walk.h), and held open without
// delete sharing, so none of them can be renamed or swapped for a
// junction until the step is made (Wine keeps no delete sharing on
// folders: there a folder is as checked at the moment of the check). The
// item itself is never followed: a link there is moved or removed as the
// link.
enum class TreeResult {
  kDone,
  kMissing,      // the item (or a folder on its way) is not there
  kThroughLink,  // a folder on the way is a link or not a folder: nothing done
  kFailed,       // the system refused (see LastErrorIsDiskFull)
};
enum class TreeEntry { kNone, kFile, kFolder, kLink, kBlocked };  // kBlocked: the way is not plain

// For a run of many steps in the same trees (a commit, its undo, its
// finish): while one lives on the thread, Windows keeps every folder it
// has checked open as above, checks each only once, and lets go of one
// only to rename or remove it itself (the calls of this header do); so
// the folders stay as checked until the scope ends. Linux: each step
// opens its way anew, as without one. Scopes may nest.
class TreeStepsScope {
 public:
  TreeStepsScope();
  ~TreeStepsScope();
  TreeStepsScope(const TreeStepsScope&) = delete;
  TreeStepsScope& operator=(const TreeStepsScope&) = delete;
};

// What is at `rel` below `root`: a file, a plain folder, a link (any
// reparse point), nothing; kBlocked when the way there is not plain.
TreeEntry LookInTree(const std::wstring& root, const std::wstring& rel);
// Moves `fromRoot`+`fromRel` to `toRoot`+`toRel`, which must not exist
// (a rename: the same volume only). With `makeFolders`, the missing
// folders on the way to the target are made one by one.
TreeResult MoveInTree(const std::wstring& fromRoot, const std::wstring& fromRel,
                      const std::wstring& toRoot, const std::wstring& toRel, bool makeFolders);
// Deletes the file (or link) at `rel`; kMissing when nothing is there.
TreeResult RemoveFileInTree(const std::wstring& root, const std::wstring& rel);
// Makes the one folder `rel` (its parent must be there).
TreeResult MakeFolderInTree(const std::wstring& root, const std::wstring& rel);
// Removes the folder `rel` when it is empty and a plain folder.
TreeResult RemoveEmptyFolderInTree(const std::wstring& root, const std::wstring& rel);

// The identity of the file or folder at `path` as the file system keeps
// it (Linux: device and inode; Windows: volume serial and file index),
// the final component not followed; empty when it cannot be read. A
// folder renamed away and another put in its place has another identity.
std::string FileIdentity(const std::wstring& path);

// The installer's own folder for what it keeps between runs for this
// user, ending in a separator: Linux "$XDG_STATE_HOME/<product id>/"
// (default ~/.local/state/...); Windows "%LOCALAPPDATA%\<product
// folder>\state\", elevated "state\" in the administrators' folder of
// the product. With `make`, made when missing, for the user alone
// (cache_files.h: PrepareOwnFolder); without, only when it is there. Empty
// when it cannot be named, or is not (or cannot be made) such a folder.
std::wstring InstallerStateFolder(bool make);

// Removes `folder` (ending in a separator) with everything below it; a
// link or junction inside is removed itself, never followed. True when
// the folder is gone. Read-only files are removed too.
bool RemoveFolderTree(const std::wstring& folder);

// Removes the empty folder `folder`; false when it is not empty or cannot
// be removed.
bool RemoveEmptyFolder(const std::wstring& folder);

// True when the last failed file call of this thread failed because the
// volume (or the user's quota on it) is full. Ask right after the call.
bool LastErrorIsDiskFull();

// `path` in the form two names of one file compare equal in: itself on
// Linux, lower case on Windows (whose file names ignore case).
std::wstring PathKey(const std::wstring& path);
