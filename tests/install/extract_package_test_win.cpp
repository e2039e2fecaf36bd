// Windows specifics of extraction: attribute bits, read-only files, reparse
// points below the install folder, the private package folder.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <winioctl.h>

#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "install/archive/extract_package.h"
#include "install/files/item_file.h"
#include "install/install_job.h"
#include "install/package/package_folder.h"
#include "sys/files.h"
#include "tests/install/job_tool.h"
#include "tests/install/process_helpers.h"
#include "tests/install/zip_writer.h"
#include "tests/test_environment.h"

namespace {

TEST(ExtractWinTest, AttributesAndReadOnlyFileOfAnEarlierInstall) {
  ScopedTempDir temp;
  std::wstring package = temp.path() + L"p.zip";
  ZipEntry hidden;
  hidden.name = "hidden.txt";
  hidden.data = "h";
  hidden.externalAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
  ZipWriter zip;
  zip.AddFile("locked.txt", "new").Add(hidden);
  ASSERT_TRUE(zip.Save(package));
  // A read-only file is neither deleted nor overwritten: it goes aside.
  ASSERT_TRUE(WriteFileBytes(temp.path() + L"locked.txt", "old"));
  ASSERT_TRUE(SetFileAttributesW((temp.path() + L"locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(ExtractPackage(package, temp.path(), nullptr).Succeeded());
  EXPECT_EQ(ReadFileBytes(temp.path() + L"locked.txt").value_or(""), "new");
  DWORD attributes = GetFileAttributesW((temp.path() + L"hidden.txt").c_str());
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);
  SetFileAttributesW((temp.path() + L"hidden.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(ExtractWinTest, PlantedJunctionsAndLinksAreNotPassed) {
  ScopedTempDir temp;
  std::wstring inst = temp.path() + L"inst\\";
  std::wstring outside = temp.path() + L"outside";
  ASSERT_TRUE(CreateDirectoryW(inst.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(outside.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(outside + L"\\victim.txt", "keep"));
  bool junction = MakeFolderLink(inst + L"junction", outside);
  bool link = CreateSymbolicLinkW((inst + L"link").c_str(), outside.c_str(),
                                  SYMBOLIC_LINK_FLAG_DIRECTORY) != FALSE;
  // The check relies on the system marking them as reparse points, as
  // Windows always does; Wine makes them as Unix links without the mark.
  auto marked = [](const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  };
  junction = junction && marked(inst + L"junction");
  link = link && marked(inst + L"link");
  if (!junction && !link) GTEST_SKIP() << "this system makes no junction or link marked as such";
  std::vector<std::string> names;
  if (junction) names.insert(names.end(), {"junction/victim.txt", "junction/new/x.txt"});
  if (link) names.insert(names.end(), {"link/victim.txt", "link/new/"});
  for (const std::string& name : names) {
    ZipWriter zip;
    if (name.back() == '/') {
      zip.AddFolder(name);
    } else {
      zip.AddFile(name, "EVIL");
    }
    ASSERT_TRUE(zip.Save(temp.path() + L"p.zip"));
    ExtractResult result = ExtractPackage(temp.path() + L"p.zip", inst, nullptr);
    ASSERT_EQ(result.failures.size(), 1u) << name;
    EXPECT_EQ(result.failures[0].reason, ItemError::kThroughLink) << name;
    EXPECT_EQ(ReadFileBytes(outside + L"\\victim.txt").value_or(""), "keep") << name;
    EXPECT_FALSE(PathExists(outside + L"\\new")) << name;
  }
  RemoveDirectoryW((inst + L"junction").c_str());
  RemoveDirectoryW((inst + L"link").c_str());
}

// A second name of a file kept elsewhere (a hard link), or a link, in the
// item's place is never written through; a plain file there is replaced.
TEST(ExtractWinTest, OnlyAPlainFileInTheWayIsReplaced) {
  ScopedTempDir temp;
  const std::wstring elsewhere = temp.path() + L"elsewhere.txt";
  ASSERT_TRUE(WriteFileBytes(elsewhere, "keep"));
  ASSERT_TRUE(CreateHardLinkW((temp.path() + L"item.txt").c_str(), elsewhere.c_str(), nullptr));
  EXPECT_EQ(CreateItemFile(temp.path() + L"item.txt"), nullptr);
  EXPECT_EQ(ReadFileBytes(elsewhere).value_or(""), "keep");
  ASSERT_TRUE(CreateDirectoryW((temp.path() + L"folder").c_str(), nullptr));
  EXPECT_EQ(CreateItemFile(temp.path() + L"folder"), nullptr);

  const std::wstring plain = temp.path() + L"plain.txt";
  ASSERT_TRUE(WriteFileBytes(plain, "an old and longer content"));
  {
    ScopedFile file = CreateItemFile(plain);
    ASSERT_TRUE(file);
    std::fputs("new", file.get());
  }
  EXPECT_EQ(ReadFileBytes(plain).value_or(""), "new");
}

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
