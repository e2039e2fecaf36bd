// The progress handler of a download, shared by the HTTP client and the
// install job's package fetcher.
#pragma once

#include <cstdint>
#include <functional>

// Called on the downloading thread, from inside the transfer, with the
// bytes expected (0 while unknown), the bytes received so far and the
// average speed in bytes per second; it must return quickly. Returning
// false stops the transfer, and the download then fails.
using DownloadProgress =
    std::function<bool(std::int64_t total, std::int64_t received, double speed)>;
