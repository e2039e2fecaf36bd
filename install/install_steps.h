// The steps of an installation after the download, replaceable for tests.
// Each is a failure-quiet operation of its own header; InstallSteps::Real
// (install_steps.cpp) gives the real ones.
//
// Thread: the install job calls them on the worker thread, one at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "install/archive/extract_package.h"
#include "install/registration/remove_installation.h"
#include "product/install_context.h"

struct InstallSteps {
  // Extracts the package into `folder`: the run's staging folder (never
  // the install folder itself, which the commit fills afterwards).
  std::function<ExtractResult(const std::wstring& package, const std::wstring& folder,
                              const ExtractProgress& progress)>
      extract;
  // `packageBytes`: the package's uncompressed size (ExtractResult).
  std::function<void(const InstallContext&, std::uint64_t packageBytes)> writeUninstallEntry;
  std::function<void(const InstallContext&)> writeInstallRecord;
  std::function<void(const InstallContext&)> createShortcuts;
  std::function<void(const InstallContext&)> runPostInstallActions;
  // The version the uninstall entry records for an installation in the
  // context's install folder that holds the record of installed files;
  // empty when there is none (or the step is not set).
  std::function<std::string(const InstallContext&)> installedVersion;
  // Whether every file the record in the install folder lists is there
  // with its size and CRC-32 (false when the step is not set).
  std::function<bool(const std::wstring& installDir)> installedFilesIntact;
  // Removes the installation in `installDir` (ending in a separator) as
  // the uninstaller would (remove_installation.h): what it installed, by
  // its record, never through a link. Unset: nothing is removed.
  std::function<RemovalResult(const std::wstring& installDir)> removeInstallation;
  // True when the program was started.
  std::function<bool(const std::wstring& program, const std::wstring& folder)> launch;

  // `localTime` gives the install record's time text (LocalTimeText in
  // the program, a fixed text in tests).
  static InstallSteps Real(std::function<std::string()> localTime);
};
