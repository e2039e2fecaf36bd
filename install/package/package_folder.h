// The install run's private folder: the downloaded package lives there,
// and so do files moved aside during extraction.
//
// Made fresh for each run, never made again in the run, so nobody else
// can have planted the package file or a link in its place, and it stays
// for the whole run (a partial package survives between download
// attempts). The program makes it under the temporary folder, or for an
// elevated run (Windows) straight under the common application data folder
// (sys/admin_folder.h), where the plain user's programs can rename,
// replace or link nothing on the way to the package.
//
// Linux: `mkdtemp` makes "<stem>.XXXXXX" (mode 0700) and the run holds a
// lock on it; at creation, folders of that pattern left by earlier runs
// that no run holds any more are removed with what they hold. The package
// file is created exclusively, never through a link.
// Windows: a folder "<stem>.<random>" with the installer's private access
// list (sys/private_security_win.h: elevated, only administrators and
// SYSTEM may write, so the user's own processes can change nothing in it),
// held open without delete
// sharing for the whole run so that it cannot be renamed or deleted and
// replaced (the user may delete what lies in their temporary folder). As
// on Linux, folders of that pattern left by earlier runs that no run holds
// any more are removed at creation. Everything is removed through
// handles: each entry opened as itself (a link or junction never
// followed) and deleted through that handle, then the folder likewise
// once it is checked to be the very folder made.
//
// Thread: any, but one thread at a time. Ownership: the object owns the
// folder and removes it with what it holds when destroyed (on Windows what
// is still in use is deleted at the next restart). Failure: Create
// returns null; there is no fallback folder.
#pragma once

#include <memory>
#include <string>

class PackageFolder {
 public:
  // Makes the folder under `tempFolder` (ending in a separator; the
  // program passes QueryTempDirectory() or, elevated, CommonDataFolder())
  // for packages named `stem`.zip.
  // Null when `tempFolder` is empty or the folder or the package file
  // cannot be made.
  static std::unique_ptr<PackageFolder> Create(const std::wstring& tempFolder,
                                               const std::wstring& stem);
  ~PackageFolder();
  PackageFolder(const PackageFolder&) = delete;
  PackageFolder& operator=(const PackageFolder&) = delete;

  // The folder, ending in a separator.
  const std::wstring& path() const { return path_; }
  // The package file in it: `stem`.zip, created empty by Create.
  const std::wstring& packagePath() const { return package_; }

 private:
  struct Lock;
  PackageFolder(std::wstring path, std::wstring package, std::unique_ptr<Lock> lock);

  std::wstring path_;
  std::wstring package_;
  std::unique_ptr<Lock> lock_;
};

// The complete package, held from the end of its download until it is
// removed, so that every reader that opens it by name (the hash check,
// the extraction) reads the same file.
//
// Windows: the file is opened as itself (a reparse point is not held) for
// reading, sharing reading only: while held, nobody can write, rename or
// delete it, nor put another file under its name (sharing violation),
// whatever the access list of its folder lets them do; readers that only
// read still open it. Linux: nothing is held; the package folder (mode
// 0700, the user's) is the boundary there, and held() is true.
//
// Thread: one at a time. Ownership: owns the handle; the file stays when
// the object goes without Remove. Failure: held() false.
class PackageHold {
 public:
  explicit PackageHold(const std::wstring& path);
  ~PackageHold();
  PackageHold(const PackageHold&) = delete;
  PackageHold& operator=(const PackageHold&) = delete;

  bool held() const { return held_; }
  // Lets go and deletes the file (Windows: through a handle opened on the
  // file itself, and only when it is still the file that was held).
  void Remove();

 private:
  void Release();

  // Windows: the held file and what identifies it; unused on Linux.
  struct HeldFile {
    void* handle = nullptr;
    unsigned long volume = 0;
    unsigned long long index = 0;
  };

  std::wstring path_;
  bool held_ = false;
  HeldFile file_;
};
