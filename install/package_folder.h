// The install run's private folder: the downloaded package lives there,
// and so do files moved aside during extraction.
//
// Made fresh for each run under the temporary folder, so nobody else can
// have planted the package file or a link in its place, and it stays for
// the whole run (a partial package survives between download attempts).
//
// Linux: `mkdtemp` makes "<stem>.XXXXXX" (mode 0700) and the run holds a
// lock on it; at creation, folders of that pattern left by earlier runs
// that no run holds any more are removed with what they hold. The package
// file is created exclusively, never through a link.
// Windows: a folder "<stem>.<random>" whose access list lets only
// administrators and SYSTEM write (the installer runs elevated; the user's
// own processes can change nothing in it), held open without delete
// sharing for the whole run so that it cannot be renamed or deleted and
// replaced (the user may delete what lies in their temporary folder).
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
  // program passes QueryTempDirectory()) for packages named `stem`.zip.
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
