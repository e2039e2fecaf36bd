// Every reason a run can end with, as the people who deploy the installer
// and the people at the window meet it: the exit code, the page's text,
// and the one sentence on standard error, which names the precise cause in
// plain words and never the log's stable names.
#include "app/silent_outcome.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/progress_text.h"

namespace {

// The page's two texts a package problem can show.
const std::wstring kNetworkText =
    L"\u65e0\u6cd5\u4e0b\u8f7d\u5b89\u88c5\u5305\uff0c\u8bf7\u68c0\u67e5\u7f51\u7edc\u540e\u91cd"
    L"\u8bd5";  // 无法下载安装包，请检查网络后重试
const std::wstring kUnusableText =
    L"\u5b89\u88c5\u5305\u4e0d\u5b8c\u6574\u6216\u5df2\u635f\u574f\uff0c\u8bf7\u91cd\u8bd5";
    // 安装包不完整或已损坏，请重试

InstallFailure Failure(InstallFailureReason reason, PackageRejection rejection = PackageRejection::kNone,
                       std::string detail = {}, std::string version = {}) {
  InstallFailure failure{reason, {}};
  failure.rejection = rejection;
  failure.detail = std::move(detail);
  failure.version = std::move(version);
  return failure;
}

TEST(SilentOutcomeTest, EachReasonHasItsExitCodePageTextAndSentence) {
  const SilentEndPlace download{"/home/u/.local/share/TazelTool/", "",
                                "https://dl.example.test/tazel.zip", "windows"};
  SilentEndPlace local = download;
  local.packageFile = "/media/pkg/tazel.zip";
  using R = InstallFailureReason;
  using J = PackageRejection;
  struct Case {
    const char* what;
    InstallOutcome outcome;
    InstallFailure failure;
    const SilentEndPlace& place;
    int exitCode;
    std::wstring page;     // empty: not checked (not a package problem)
    std::string sentence;  // the whole line, without its '\n'
  } cases[] = {
      {"nothing reached, manifest or package", InstallOutcome::kNoPackage,
       Failure(R::kPackageUnreachable), download, 2, kNetworkText,
       "installation failed: the package could not be downloaded from "
       "https://dl.example.test/tazel.zip because no attempt got it over the network (no "
       "connection, a broken transfer or an error answer from the server)"},
      {"a proxy wanting credentials", InstallOutcome::kNoPackage, Failure(R::kProxyAuthRequired),
       download, 2, L"",
       "installation failed: the package could not be downloaded from "
       "https://dl.example.test/tazel.zip because the proxy server asks for credentials that the "
       "installer was not given"},
      {"too small to be a package", InstallOutcome::kNoPackage, Failure(R::kPackageUnusable),
       download, 2, kUnusableText,
       "installation failed: the package could not be downloaded from "
       "https://dl.example.test/tazel.zip because what arrived is too small or not a readable "
       "archive"},
      {"a bad signature", InstallOutcome::kNoPackage, Failure(R::kPackageUnusable, J::kBadSignature),
       download, 8, kUnusableText,
       "installation refused: the package https://dl.example.test/tazel.zip was not used because "
       "its release manifest is not signed with the publisher's key, or was changed after signing"},
      {"a signature of another length", InstallOutcome::kNoPackage,
       Failure(R::kPackageUnusable, J::kMalformedSignature), download, 8, kUnusableText,
       "installation refused: the package https://dl.example.test/tazel.zip was not used because "
       "the signature of its release manifest is not 64 bytes long"},
      {"a malformed manifest", InstallOutcome::kNoPackage,
       Failure(R::kPackageUnusable, J::kMalformedManifest), download, 8, kUnusableText,
       "installation refused: the package https://dl.example.test/tazel.zip was not used because "
       "its release manifest is signed but not written in the manifest's form"},
      {"another product", InstallOutcome::kNoPackage, Failure(R::kPackageUnusable, J::kOtherProduct),
       download, 8, kUnusableText,
       "installation refused: the package https://dl.example.test/tazel.zip was not used because "
       "its release manifest is another product's"},
      {"another platform", InstallOutcome::kNoPackage,
       Failure(R::kPackageUnusable, J::kOtherPlatform, "linux"), download, 8, kUnusableText,
       "installation refused: the package https://dl.example.test/tazel.zip was not used because "
       "its release manifest is for linux, not windows"},
      {"no platform", InstallOutcome::kNoPackage, Failure(R::kPackageUnusable, J::kNoPlatform),
       download, 8, kUnusableText,
       "installation refused: the package https://dl.example.test/tazel.zip was not used because "
       "its release manifest does not say which platform it is for"},
      {"stale", InstallOutcome::kNoPackage,
       Failure(R::kPackageUnusable, J::kStale, "2027-01-01T00:00:00Z"), download, 8, kUnusableText,
       "installation refused: the package https://dl.example.test/tazel.zip was not used because "
       "its release manifest expired at 2027-01-01T00:00:00Z, so it may be an old copy replayed"},
      {"older than the installer", InstallOutcome::kNoPackage,
       Failure(R::kPackageUnusable, J::kBelowFloor, "2024.1", "2024.102.1708.20"), download, 8,
       kUnusableText,
       "installation refused: the package https://dl.example.test/tazel.zip was not used because "
       "its release 2024.1 is older than this installer's own version 2024.102.1708.20 "
       "(--allow-downgrade installs it anyway)"},
      {"a wrong digest", InstallOutcome::kNoPackage, Failure(R::kPackageUnusable, J::kWrongPackage),
       download, 8, kUnusableText,
       "installation refused: the package https://dl.example.test/tazel.zip was not used because "
       "its size or SHA-512 is not the one its release manifest names"},
      {"no manifest beside a local package", InstallOutcome::kNoPackage,
       Failure(R::kPackageUnusable, J::kManifestMissing), local, 8, kUnusableText,
       "installation refused: the package /media/pkg/tazel.zip was not used because its release "
       "manifest (the .release file) is not beside it"},
      {"no signature beside a local package", InstallOutcome::kNoPackage,
       Failure(R::kPackageUnusable, J::kSignatureMissing), local, 8, kUnusableText,
       "installation refused: the package /media/pkg/tazel.zip was not used because the signature "
       "of its release manifest (the .release.sig file) is not beside it"},
      {"a local package that went away", InstallOutcome::kNoPackage, Failure(R::kPackageUnreachable),
       local, 2, L"", "installation failed: the package /media/pkg/tazel.zip could not be read"},
      {"a newer installation", InstallOutcome::kNewerInstalled,
       Failure(R::kNewerInstalled, J::kNone, "", "2025.1"), download, 7, L"",
       "installation refused: version 2025.1 is installed in /home/u/.local/share/TazelTool/, "
       "newer than this package's (--allow-downgrade installs it anyway)"},
      {"not an archive", InstallOutcome::kPackageNotInstalled, Failure(R::kPackageUnusable), download,
       3, kUnusableText,
       "installation failed: the package could not be installed into "
       "/home/u/.local/share/TazelTool/ because what arrived is too small or not a readable "
       "archive"},
      {"a file not written", InstallOutcome::kPackageNotInstalled,
       InstallFailure{R::kWriteFailed, L"/home/u/.local/share/TazelTool/tazel"}, download, 3, L"",
       "installation failed: the package could not be installed into "
       "/home/u/.local/share/TazelTool/ because /home/u/.local/share/TazelTool/tazel could not be "
       "written (check the disk space and the permissions)"},
      {"already current", InstallOutcome::kAlreadyCurrent, InstallFailure{}, download, 0, L"",
       "nothing to do: this version is installed in /home/u/.local/share/TazelTool/ and its files "
       "are whole"},
  };
  for (const Case& c : cases) {
    const SilentEnd end = DescribeSilentEnd(c.outcome, c.failure, c.place);
    EXPECT_EQ(end.exitCode, c.exitCode) << c.what;
    EXPECT_EQ(end.message, c.sentence + "\n") << c.what;
    if (!c.page.empty()) {
      EXPECT_EQ(InstallFailedText(c.failure), c.page) << c.what;
    }
    // One line, no stable name of the log.
    EXPECT_EQ(end.message.find('\n'), end.message.size() - 1) << c.what;
    for (const char* tag : {"package-unusable", "package-unreachable", "write-failed",
                            "bad signature", "other platform", "below floor"}) {
      EXPECT_EQ(end.message.find(tag), std::string::npos) << c.what << ": " << tag;
    }
  }

  // A full disk says its figures; a success says nothing.
  InstallFailure full{R::kDiskFull, {}};
  full.neededBytes = 3145728;
  full.availableBytes = 921600;
  const SilentEnd disk = DescribeSilentEnd(InstallOutcome::kPackageNotInstalled, full, download);
  EXPECT_EQ(disk.exitCode, 5);
  EXPECT_EQ(disk.message,
            "installation failed: too little room for /home/u/.local/share/TazelTool/: the install "
            "folder's volume has 921600 bytes free and 3145728 are needed\n");
  EXPECT_EQ(DescribeSilentEnd(InstallOutcome::kSucceeded, {}, download).message, "");
}

}  // namespace
