#include "tests/install/upgrade_fixture.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "install/archive/item_decoder.h"
#include "install/archive/zip_format.h"
#include "install/package/package_entries.h"
#include "sys/files.h"
#include "sys/os.h"
#include "sys/path.h"
#include "sys/text.h"
#include "tests/install/test_signer.h"
#include "tests/install/zip_writer.h"
#include "tests/test_environment.h"

namespace fs = std::filesystem;

TreeSnapshot SnapshotTree(const std::wstring& root) {
  TreeSnapshot entries;
  std::error_code ec;
  const fs::path base = fs::u8path(WideToUtf8(root));
  // An error ends the walk with what was gathered so far, so a missing root gives an empty map.
  for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::end(it); it.increment(ec)) {
    std::string rel = fs::relative(it->path(), base).generic_u8string();
    // Links are tested first because is_directory follows them: a link to a folder would otherwise
    // be noted as "dir".
    if (it->is_symlink()) {
      entries[rel] = "link";
    } else if (it->is_directory()) {
      entries[rel] = "dir";
    } else {
      entries[rel] = ReadFileBytes(Utf8ToWide(it->path().u8string())).value_or("?");
    }
  }
  return entries;
}

// Any number other than 1 gives version 2. The order of the items is the order of the package's
// entries, so it also decides which one damageLast hits.
std::vector<std::pair<std::string, std::string>> VersionItems(int version) {
  if (version == 1) {
    return {{"tazel", "product v1"},        {"lib/", ""},
            {"lib/a.dll", "library a"},      {"lib/old.dll", "only in v1"},
            {"gone/only.txt", "v1 folder"},  {"data/x.txt", std::string(5000, '1')}};
  }
  return {{"tazel", "product v2, longer"}, {"lib/a.dll", "library a"},
          {"data/x.txt", std::string(7000, '2')}, {"new/deep/y.txt", "added in v2"},
          {"new/z.txt", ""}, {"last.bin", std::string(3000, 'L')}};
}

std::string VersionPackage(int version, bool damageLast) {
  return PackageOf(VersionItems(version), damageLast);
}

TreeSnapshot ExpectedTree(int version) {
  TreeSnapshot tree;
  for (const auto& [name, data] : VersionItems(version)) {
    // Adds each parent folder of the name: "new/deep/y.txt" gives "new" and "new/deep", and "lib/"
    // gives just "lib", with no file entry to follow.
    for (std::size_t at = name.find('/'); at != std::string::npos; at = name.find('/', at + 1)) {
      tree[name.substr(0, at)] = "dir";
    }
    if (name.back() != '/') tree[name] = data;
  }
  tree["user.cfg"] = "mine";
  return tree;
}

TreeSnapshot WithoutRecord(TreeSnapshot tree) {
  tree.erase("installed_files.lst");
  return tree;
}

std::string PackageOf(const std::vector<std::pair<std::string, std::string>>& items,
                      bool damageLast) {
  ZipWriter zip;
  for (std::size_t i = 0; i < items.size(); ++i) {
    ZipEntry entry;
    entry.name = items[i].first;
    entry.data = items[i].second;
    // Packages mix both storage forms: the 5000 bytes of data/x.txt are deflated, the 9 bytes of
    // lib/a.dll are stored.
    entry.deflate = entry.data.size() > 100;
    entry.corruptCrc = damageLast && i + 1 == items.size();
    zip.Add(entry);
  }
  std::string bytes = zip.Bytes();
  if (bytes.size() < 600) bytes.resize(600, '\0');  // never: the items are larger
  return bytes;
}

std::vector<std::wstring> StagingLeftovers(const std::wstring& installDir) {
  // Cuts the trailing separator, which installDir must have, so that DirectoryPart yields the
  // parent folder and not the install folder itself.
  std::wstring dir = installDir.substr(0, installDir.size() - 1);
  std::vector<std::wstring> found;
  for (const std::wstring& base : {DirectoryPart(dir), installDir}) {
    for (const std::wstring& name : ListFolder(base)) {
      if (name.find(L".staging-") != std::wstring::npos) found.push_back(name);
    }
  }
  return found;
}

class UpgradeRunner::Sink : public InstallReportSink {
 public:
  explicit Sink(UpgradeRunner& runner) : runner_(runner) {}
  void ShowProgress(double value) override {
    // The fraction is cut off, and the value is logged before the cancel check. With cancelAt at
    // 60 and steps 50, 57 and 65, the log therefore still ends with "65".
    runner_.log.push_back(std::to_string(static_cast<int>(value)));
    if (value >= runner_.cancelAt) runner_.cancel_->Cancel();
  }
  void ShowFinishPage() override { runner_.log.push_back("finish-page"); }
  void MarkInstallFinished() override { runner_.log.push_back("finished"); }
  void ShowInstallFailed(const InstallFailure& failure) override {
    runner_.log.push_back(std::string("failed:") + InstallFailureName(failure.reason));
    runner_.failure = failure;
  }

 private:
  UpgradeRunner& runner_;
};

// The body of the local header's extended timestamp field at `offset`,
// in hex; "-" when it has none.
std::string LocalTimestamp(const std::string& package, std::size_t offset) {
  using namespace zip_format;
  const auto* p = reinterpret_cast<const unsigned char*>(package.data());
  const std::size_t name = Get16(p + offset + 26), extra = Get16(p + offset + 28);
  for (std::size_t at = offset + kLocalSize + name; at + 4 <= offset + kLocalSize + name + extra;) {
    const std::size_t size = Get16(p + at + 2);
    if (Get16(p + at) == 0x5455 && size >= 1) {
      std::string hex;
      for (std::size_t i = 0; i < size; ++i) hex += FormatText("%02x", p[at + 4 + i]);
      return hex;
    }
    at += 4 + size;
  }
  return "-";
}

std::string EntriesFileOf(const std::string& package) {
  using namespace zip_format;
  const auto* p = reinterpret_cast<const unsigned char*>(package.data());
  const std::size_t end = package.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) return {};
  const std::size_t count = Get16(p + end + 10);
  std::size_t at = Get32(p + end + 16);
  const std::uint64_t directory = at;
  struct Item {
    std::uint64_t offset, compressed, size;
    unsigned method, madeBy;
    std::uint32_t crc, attributes, dosTime;
    std::string name;
  };
  std::vector<Item> items;
  for (std::size_t i = 0; i < count; ++i) {
    Item item;
    item.madeBy = p[at + 5];
    item.method = Get16(p + at + 10);
    item.dosTime = Get32(p + at + 12);
    item.crc = Get32(p + at + 16);
    item.compressed = Get32(p + at + 20);
    item.size = Get32(p + at + 24);
    const std::size_t name = Get16(p + at + 28), extra = Get16(p + at + 30), comment = Get16(p + at + 32);
    item.attributes = Get32(p + at + 38);
    item.offset = Get32(p + at + 42);
    item.name = package.substr(at + kCentralSize, name);
    items.push_back(item);
    at += kCentralSize + name + extra + comment;
  }
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.offset < b.offset; });
  std::string text = "tazel-package-entries 1\n";
  ItemDecoder decoder;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    const std::uint64_t next = i + 1 < items.size() ? items[i + 1].offset : directory;
    const std::size_t data = item.offset + kLocalSize + Get16(p + item.offset + 26) + Get16(p + item.offset + 28);
    std::string bytes;
    std::size_t used = 0;
    decoder.Begin(item.method, item.size);
    decoder.Take(p + data, static_cast<std::size_t>(item.compressed),
                 [&bytes](const unsigned char* d, std::size_t n) {
                   bytes.append(reinterpret_cast<const char*>(d), n);
                   return ItemStatus{};
                 },
                 &used);
    text += FormatText("%llu %llu %u %08x %llu %llu ", static_cast<unsigned long long>(item.offset),
                       static_cast<unsigned long long>(next - item.offset), item.method, item.crc,
                       static_cast<unsigned long long>(item.compressed),
                       static_cast<unsigned long long>(item.size)) +
            Sha256Hex(bytes) +
            FormatText(" %u %08x %08x ", item.madeBy, item.attributes, item.dosTime) +
            LocalTimestamp(package, item.offset) + " " + item.name + "\n";
  }
  return text;
}

class UpgradeRunner::Fetcher : public PackageFetcher {
 public:
  // With a manifest: what is served beside the package.
  std::string manifest, signature, entries;
  bool published = false;
  Ranges ranges = Ranges::kExact;
  std::uint64_t packageBytes = 0, rangeBytes = 0;
  FetchResult FetchEntries(const std::string&, std::string& bytes) override {
    if (!published || entries.empty()) return FetchResult::kUnreachable;
    bytes = entries;
    return FetchResult::kFetched;
  }
  SpanFetch FetchSpans(const std::vector<ByteSpan>& spans, std::uint64_t total, const std::string&,
                       const std::wstring& target, const FetchProgress& progress) override {
    SpanFetch result;
    const std::string& source = package;
    if (ranges == Ranges::kIgnored || total != source.size()) {
      result.refused = true;
      result.why = "asked for a range, the answer was HTTP 200";
      return result;
    }
    std::string bytes;
    std::int64_t sum = 0;
    for (const ByteSpan& span : spans) sum += static_cast<std::int64_t>(span.length);
    for (const ByteSpan& span : spans) {
      const std::uint64_t first = span.first + (ranges == Ranges::kOther ? 1 : 0);
      bytes += source.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(span.length));
      progress(sum, static_cast<std::int64_t>(bytes.size()), 0);
    }
    rangeBytes += bytes.size();
    result.ok = WriteFileBytes(target, bytes);
    return result;
  }
  std::string package;
  std::wstring part;  // empty: no streaming
  int pieces = 0;
  int breakAfter = 0;  // on the first attempt only
  bool garbledFirst = false;
  int attempt = 0;
  FetchResult Fetch(const std::string&, const std::wstring& target, const FetchProgress& progress,
                    const DownloadWritten& written) override {
    RemoveFile(target);
    ++attempt;
    if (package.empty()) return FetchResult::kUnreachable;
    packageBytes += package.size();
    if (part.empty()) {
      return WriteFileBytes(target, package) ? FetchResult::kFetched : FetchResult::kWriteFailed;
    }
    // Resumes what an earlier attempt kept, piece by piece, as the HTTP
    // client does.
    const std::int64_t total = static_cast<std::int64_t>(package.size());
    const std::string bytes = attempt == 1 && garbledFirst ? std::string(package.size(), 'x') : package;
    std::int64_t have = garbledFirst && attempt > 1 ? 0 : std::max<std::int64_t>(QueryFileSize(part), 0);
    const bool startedOver = have == 0;
    ScopedFile file = OpenFile(part, startedOver ? "wb" : "ab");
    if (!file) return FetchResult::kWriteFailed;
    const std::int64_t piece = (total + pieces - 1) / pieces;
    for (int n = 1; have < total; ++n) {
      if (attempt == 1 && breakAfter > 0 && n > breakAfter) {
        // Time for the stream to judge the bytes before the next attempt
        // replaces them (it would otherwise notice the change by itself).
        if (garbledFirst) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return FetchResult::kUnreachable;
      }
      const std::int64_t size = std::min(piece, total - have);
      if (std::fwrite(bytes.data() + have, 1, static_cast<std::size_t>(size), file.get()) !=
              static_cast<std::size_t>(size) ||
          std::fflush(file.get()) != 0) {
        return FetchResult::kWriteFailed;
      }
      have += size;
      if (written) written(have, startedOver && n == 1);
      progress(total, have, 0);
      if (cancel && cancel->IsCancelled()) {
        file.reset();
        RemoveFile(part);
        return FetchResult::kCancelled;
      }
    }
    file.reset();
    return RenamePath(part, target) ? FetchResult::kFetched : FetchResult::kWriteFailed;
  }
  std::wstring partialFile() const override { return part; }
  std::shared_ptr<CancelFlag> cancel;
  FetchResult FetchBeside(const std::string& suffix, const std::string&, std::string& bytes) override {
    if (!published) return FetchResult::kUnreachable;
    bytes = suffix == ".release" ? manifest : signature;
    return FetchResult::kFetched;
  }
};

class UpgradeRunner::Stats : public StatReporter {
 public:
  explicit Stats(std::vector<std::string>& log) : log_(log) {}
  void Send(const InstallContext&, const char* event) override { log_.push_back(std::string("stat:") + event); }

 private:
  std::vector<std::string>& log_;
};

UpgradeRunner::UpgradeRunner(std::wstring installDir, std::wstring packagePath)
    : installDir_(std::move(installDir)),
      sink_(new Sink(*this)),
      fetcher_(new Fetcher),
      stats_(new Stats(log)) {
  // The services hold plain pointers into this object and the steps capture it, so they must not
  // be used after the runner is gone.
  services_.fetcher = fetcher_.get();
  services_.stats = stats_.get();
  services_.packagePath = std::move(packagePath);
  services_.resolvers.clear();
  logPath_ = logDir_.path() + L"support.log";
  InstallSteps& s = services_.steps;
  // Extraction is the real one; the steps below only log their names, so a test registers and
  // launches nothing.
  s.extract = ExtractPackage;
  s.writeUninstallEntry = [this](const InstallContext&, std::uint64_t) { log.push_back("uninstall-entry"); };
  s.writeInstallRecord = [this](const InstallContext&) { log.push_back("install-record"); };
  s.createShortcuts = [this](const InstallContext&) { log.push_back("shortcuts"); };
  s.runPostInstallActions = [this](const InstallContext&) { log.push_back("post-install"); };
  s.launch = [this](const std::wstring&, const std::wstring&) {
    log.push_back("launch");
    return true;
  };
}

UpgradeRunner::~UpgradeRunner() = default;

void UpgradeRunner::Publish(bool withEntriesLine) {
  if (!signer_) signer_ = std::make_unique<TestSigner>();
  entriesLine_ = withEntriesLine;
  fetcher_->published = true;
  services_.packageKey = signer_->PublicKey();
  services_.releaseFloor.clear();
}

InstallOutcome UpgradeRunner::Run(const std::string& package) {
  log.clear();
  failure = {};
  cancel_ = std::make_shared<CancelFlag>();
  services_.cancel = cancel_;
  fetcher_->package = servedInstead ? *servedInstead : package;
  fetcher_->cancel = cancel_;
  fetcher_->packageBytes = fetcher_->rangeBytes = 0;
  fetcher_->ranges = ranges;
  if (signer_) {
    fetcher_->entries = entriesServed ? *entriesServed : EntriesFileOf(package);
    std::string manifest = TestSigner::ManifestFor(services_.productId,
                                                   FormatText("1.%d", ++published_), package);
    if (entriesLine_) {
      const std::string own = EntriesFileOf(package);
      manifest += "entries=" + Sha512Hex(own) + FormatText(" %d\n", static_cast<int>(own.size()));
    }
    fetcher_->manifest = manifest;
    fetcher_->signature = signer_->SignManifest(manifest);
  }
  fetcher_->attempt = 0;
  fetcher_->pieces = streamPieces;
  fetcher_->breakAfter = breakAfterPieces;
  fetcher_->garbledFirst = garbledFirst;
  fetcher_->part = streamPieces > 0 ? services_.packagePath + L".part" : std::wstring();
  if (!fetcher_->part.empty()) RemoveFile(fetcher_->part);
  // With a resolver, a broken first attempt gets a second one.
  services_.resolvers.assign(breakAfterPieces > 0 ? 1 : 0, "127.0.0.1:9");
  // The last run's log lets go of its file first: Windows would refuse
  // both the removal and a second opening while it holds it.
  services_.log = nullptr;
  RemoveFile(logPath_);
  services_.log = SupportLog::Open(logPath_);
  InstallContext context;
  context.installDir = installDir_;
  const InstallOutcome outcome = RunInstallJob(context, *sink_, services_);
  packageBytes = fetcher_->packageBytes;
  rangeBytes = fetcher_->rangeBytes;
  return outcome;
}

std::string UpgradeRunner::LogText() const { return ReadFileBytes(logPath_).value_or(""); }
