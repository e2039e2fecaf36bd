#include "install/package/package_stream.h"

#include <utility>

#include "install/archive/extract_package.h"
#include "sys/os.h"

std::unique_ptr<PackageStream> PackageStream::Start(const std::wstring& installDir, std::wstring partFile,
                                                    std::shared_ptr<const CancelFlag> cancel, bool digest) {
  bool diskFull = false;
  std::unique_ptr<StagingArea> staging = StagingArea::Create(installDir, &diskFull);
  if (!staging) return nullptr;
  ZipStreamOptions options;
  options.computeSha512 = digest;
  // The package's declared total is only known from its directory, at the
  // end: until then the items may take what the volume has, less what the
  // commit needs. An item that would not fit fails before it is written.
  std::uint64_t free = 0;
  if (QueryFreeSpace(staging->filesDir(), &free)) {
    const std::uint64_t commitRoom = RoomNeeded(0, 0);
    options.maxTotalBytes = free > commitRoom ? free - commitRoom : 0;
  }
  return std::unique_ptr<PackageStream>(
      new PackageStream(std::move(staging), std::move(partFile), std::move(cancel), options));
}

PackageStream::PackageStream(std::unique_ptr<StagingArea> staging, std::wstring partFile,
                             std::shared_ptr<const CancelFlag> cancel, ZipStreamOptions options)
    : staging_(std::move(staging)),
      partFile_(std::move(partFile)),
      cancel_(std::move(cancel)),
      options_(options),
      stream_(NewStream()) {}

PackageStream::~PackageStream() {
  stream_.reset();  // its thread stops and its output goes before the folder does
}

std::unique_ptr<StreamingExtraction> PackageStream::NewStream() const {
  return std::make_unique<StreamingExtraction>(partFile_, staging_->filesDir(), cancel_, options_);
}

void PackageStream::OnWritten(std::int64_t bytesInFile, bool startedOver) {
  if (startedOver) {
    const ZipStreamState state = stream_->state();
    if (state == ZipStreamState::kStreaming || state == ZipStreamState::kItemsDone) {
      stream_->Restart();
    } else if (state != ZipStreamState::kCancelled) {
      // Whatever the stream concluded was about other bytes.
      stream_.reset();
      stream_ = NewStream();
    }
  }
  stream_->Advance(bytesInFile);
  stream_->WaitWhileBehind(kMaxLag, kHoldLimit);
}

ZipStreamResult PackageStream::Finish(const std::wstring& package, std::int64_t length) {
  return stream_->Finish(package, length);
}
