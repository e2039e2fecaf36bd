// The progress handler of a download, shared by the HTTP client and the
// install job's package fetcher; kept here, below both.
#pragma once

#include <cstdint>
#include <functional>

// Called on the downloading thread, from inside the transfer, with the
// bytes expected (0 while unknown), the bytes received so far and the
// average speed in bytes per second; it must return quickly. Returning
// false stops the transfer, and the download then fails.
using DownloadProgress =
    std::function<bool(std::int64_t total, std::int64_t received, double speed)>;

// Told on the downloading thread, from inside the transfer, each time a
// piece of the body has been handed to the file system (its write has
// returned, nothing of it is left in a buffer of ours): how many bytes the
// target holds now, and whether this transfer started the target over
// from byte 0 (true on its first piece only; a resumed transfer appends
// and says false). A reader that follows the file may trust that many
// bytes. It may hold the transfer briefly (a reader that falls behind),
// never for longer than a second or so at a time.
using DownloadWritten = std::function<void(std::int64_t bytesInTarget, bool startedOver)>;
