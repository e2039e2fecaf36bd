// The partial package kept between runs of the installer, so that closing
// it in the middle of a download does not throw away what arrived: the
// next run resumes with If-Range from there.
//
// One entry per package URL in the cache folder (cache_files.h; an
// elevated run's is the administrators' and never the user's):
// "<md5 of the URL>.part" with the bytes and "<...>.meta" naming the URL,
// the validator (ETag or date) and the counts. An entry is used only when
// both files are the user's own, with one name, not links, not writable by
// others, written within the last seven days, and agree with each other;
// anything else found under the entry's names is removed, never read.
// Older entries of any URL are removed when the cache is opened.
//
// Thread: one at a time (the worker thread). Failure: nothing throws; an
// entry that cannot be written is simply not there next time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/http_client.h"

class DownloadCache {
 public:
  static constexpr std::int64_t kMaxAgeSeconds = 7 * 24 * 60 * 60;

  // The cache in `folder` (ending in a separator), made for the user alone
  // when missing. Null when `folder` is empty or not the user's own.
  static std::unique_ptr<DownloadCache> Open(const std::wstring& folder);

  // Copies the entry of `url` into `target` (replacing it) and returns
  // what it holds; an empty DownloadResume (and no target) when there is
  // no usable entry.
  DownloadResume Restore(const std::string& url, const std::wstring& target);
  // Keeps the first `resume.received` bytes of `part` as the entry of
  // `url`; an entry that cannot resume (no validator) is removed instead.
  void Keep(const std::string& url, const std::wstring& part, const DownloadResume& resume);
  // Removes the entry of `url`.
  void Forget(const std::string& url);

  const std::wstring& folder() const { return folder_; }

 private:
  explicit DownloadCache(std::wstring folder) : folder_(std::move(folder)) {}
  std::wstring EntryPath(const std::string& url, const wchar_t* suffix) const;
  void RemoveStale();

  std::wstring folder_;
};
