// The run's private package folder on Windows: held against renames for
// the run, only administrators and the system may write it, and a killed
// run's leftovers go.
#include "install/package/package_folder.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "install/install_job.h"
#include "sys/files.h"
#include "tests/install/job_tool.h"
#include "tests/install/zip_writer.h"
#include "tests/test_environment.h"

namespace {

// What another program's attempts on the package folder and the package
// file met: the system's error of each (0: it succeeded).
struct Attempts {
  DWORD renameFolder = 0, removeFolder = 0;
  DWORD renameFile = 0, deleteFile = 0, writeFile = 0, replaceFile = 0;
};

// Each attempt through handles of its own, on a thread of its own, as
// another program would make them.
Attempts AttemptSwaps(const std::wstring& folder, const std::wstring& file) {
  Attempts made;
  std::thread other([&] {
    auto result = [](BOOL ok) { return ok ? DWORD{0} : GetLastError(); };
    made.renameFolder = result(MoveFileW(folder.c_str(), (folder + L".moved").c_str()));
    made.removeFolder = result(RemoveDirectoryW(folder.c_str()));
    if (file.empty()) return;
    made.renameFile = result(MoveFileW(file.c_str(), (file + L".moved").c_str()));
    made.deleteFile = result(DeleteFileW(file.c_str()));
    HANDLE writer = CreateFileW(file.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    made.writeFile = result(writer != INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    const std::wstring theirs = folder + L".theirs";
    WriteFileBytes(theirs, "theirs");
    made.replaceFile =
        result(MoveFileExW(theirs.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING));
    DeleteFileW(theirs.c_str());
  });
  other.join();
  return made;
}

// Held for the run: the folder can be neither renamed nor deleted and
// replaced while the run lasts, and is gone after it.
TEST(PackageFolderWinTest, HeldAgainstRenameForTheRun) {
  ScopedTempDir temp;
  std::wstring folder;
  {
    std::unique_ptr<PackageFolder> run = PackageFolder::Create(temp.path(), L"TazelTool");
    ASSERT_TRUE(run);
    folder = run->path().substr(0, run->path().size() - 1);
    const Attempts made = AttemptSwaps(folder, L"");
    EXPECT_EQ(made.renameFolder, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_NE(made.removeFolder, 0u);
    EXPECT_TRUE(PathExists(run->packagePath()));
  }
  EXPECT_FALSE(PathExists(folder));
  EXPECT_FALSE(PathExists(folder + L".moved"));
}

// A killed run's folder goes with what it holds when the next run makes
// its own; a running one's, and names not of that pattern, stay.
TEST(PackageFolderWinTest, LeftoversAreRemovedUnlessARunHoldsThem) {
  ScopedTempDir temp;
  const std::wstring killed = temp.path() + L"TazelTool.0000ABCD\\";
  ASSERT_TRUE(CreateDirectoryW(killed.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(killed + L"TazelTool.zip", "half a package"));
  const std::wstring other = temp.path() + L"TazelTool.keep\\";
  ASSERT_TRUE(CreateDirectoryW(other.c_str(), nullptr));
  std::unique_ptr<PackageFolder> running = PackageFolder::Create(temp.path(), L"TazelTool");
  ASSERT_TRUE(running);
  EXPECT_FALSE(PathExists(killed));
  std::unique_ptr<PackageFolder> next = PackageFolder::Create(temp.path(), L"TazelTool");
  ASSERT_TRUE(next);
  EXPECT_TRUE(PathExists(running->packagePath()));
  EXPECT_TRUE(PathExists(other));
}

// Another program's moves while the job extracts: the package file can be
// neither renamed, deleted, written (sharing violations) nor replaced, its
// folder neither renamed nor deleted, and the run installs the package it
// fetched.
TEST(PackageFolderWinTest, PackageAndFolderHeldWhileTheJobReadsThem) {
  ScopedTempDir temp;
  const std::wstring source = temp.path() + L"source.zip";
  ZipWriter zip;
  for (int i = 0; i < 8; ++i) zip.AddFile("item" + std::to_string(i) + ".txt", std::string(3000, 'a' + i));
  ASSERT_TRUE(zip.Save(source));
  struct CopyFetcher : PackageFetcher {
    std::wstring from;
    FetchResult Fetch(const std::string&, const std::wstring& target, const FetchProgress&,
                      const DownloadWritten&) override {
      RemoveFile(target);
      return WriteFileBytes(target, ReadFileBytes(from).value_or("")) ? FetchResult::kFetched
                                                                      : FetchResult::kWriteFailed;
    }
    FetchResult FetchBeside(const std::string&, const std::string&, std::string&) override {
      return FetchResult::kUnreachable;
    }
  } fetcher;
  fetcher.from = source;
  struct Stats : StatReporter {
    void Send(const InstallContext&, const char*) override {}
  } stats;
  std::unique_ptr<PackageFolder> run = PackageFolder::Create(temp.path(), L"TazelTool");
  ASSERT_TRUE(run);
  const std::wstring folder = run->path().substr(0, run->path().size() - 1);
  // The attempts are made once, at the first item extracted.
  struct Sink : QuietSink {
    std::wstring folder, file;
    std::optional<Attempts> made;
    void ShowProgress(double) override {
      if (!made && PathExists(file)) made = AttemptSwaps(folder, file);
    }
  } sink;
  sink.folder = folder;
  sink.file = run->packagePath();
  InstallJobServices services = FilesOnlyServices(fetcher, stats, run->packagePath());
  InstallContext context;
  context.installDir = temp.path() + L"Apps\\TazelTool\\";
  context.osBits = 64;
  context.appId = "tazel";
  ASSERT_EQ(RunInstallJob(context, sink, services), InstallOutcome::kSucceeded);

  ASSERT_TRUE(sink.made);
  const DWORD shared = ERROR_SHARING_VIOLATION;
  EXPECT_EQ(sink.made->renameFolder, shared);
  EXPECT_NE(sink.made->removeFolder, 0u);
  EXPECT_EQ(sink.made->renameFile, shared);
  EXPECT_EQ(sink.made->deleteFile, shared);
  EXPECT_EQ(sink.made->writeFile, shared);
  EXPECT_NE(sink.made->replaceFile, 0u);  // the system says "denied" here
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(ReadFileBytes(context.installDir + L"item" + std::to_wstring(i) + L".txt").value_or(""),
              std::string(3000, 'a' + i));
  }
  EXPECT_FALSE(PathExists(run->packagePath()));  // removed once extracted
  EXPECT_FALSE(PathExists(folder + L".moved"));
  run.reset();
  EXPECT_FALSE(PathExists(folder));
}

TEST(PackageFolderWinTest, OnlyAdministratorsAndSystemMayWrite) {
  ScopedTempDir temp;
  // The old fixed name, planted: never used.
  ASSERT_TRUE(WriteFileBytes(temp.path() + L"TazelTool.zip", "theirs"));
  std::unique_ptr<PackageFolder> a = PackageFolder::Create(temp.path(), L"TazelTool");
  std::unique_ptr<PackageFolder> b = PackageFolder::Create(temp.path(), L"TazelTool");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->path(), b->path());
  EXPECT_EQ(a->packagePath(), a->path() + L"TazelTool.zip");
  EXPECT_TRUE(PathExists(a->packagePath()));
  EXPECT_EQ(ReadFileBytes(temp.path() + L"TazelTool.zip").value_or(""), "theirs");

  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring folder = a->path().substr(0, a->path().size() - 1);
  ASSERT_EQ(GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_NE(dacl, nullptr);
  std::vector<std::wstring> trustees;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
    if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    wchar_t* sid = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidW(&ace->SidStart, &sid));
    trustees.push_back(sid);
    LocalFree(sid);
  }
  LocalFree(descriptor);
  // SYSTEM and the administrators (Wine stores its one user in their
  // place), never a group of ordinary users.
  ASSERT_EQ(trustees.size(), 2u);
  EXPECT_EQ(trustees[0], L"S-1-5-18");
  for (const std::wstring& sid : trustees) {
    for (const wchar_t* ordinary : {L"S-1-1-0", L"S-1-5-11", L"S-1-5-32-545", L"S-1-5-4"}) {
      EXPECT_NE(sid, ordinary);
    }
  }

  std::wstring path = a->path();
  ASSERT_TRUE(WriteFileBytes(a->packagePath(), "package"));
  a.reset();
  EXPECT_FALSE(PathExists(path));
}

}  // namespace
