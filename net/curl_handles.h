// Owning wrappers for the libcurl objects the client creates, so every
// early return releases them.
#pragma once

#include <curl/curl.h>

#include <memory>

struct CurlEasyDeleter {
  void operator()(CURL* handle) const {
    if (handle) curl_easy_cleanup(handle);
  }
};
using ScopedCurl = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlMultiDeleter {
  void operator()(CURLM* multi) const {
    if (multi) curl_multi_cleanup(multi);
  }
};
// Cleaned up after the easy handles it drives have been removed from it.
using ScopedMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;

struct CurlSlistDeleter {
  void operator()(curl_slist* list) const {
    if (list) curl_slist_free_all(list);
  }
};
// An slist grows by replacing its head: use Append below.
using ScopedSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;

// Appends `line`; on failure the list is left as it was.
inline void Append(ScopedSlist& list, const char* line) {
  curl_slist* grown = curl_slist_append(list.get(), line);
  if (grown) {
    list.release();
    list.reset(grown);
  }
}

struct CurlUrlDeleter {
  void operator()(CURLU* url) const {
    if (url) curl_url_cleanup(url);
  }
};
using ScopedCurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;
