// HttpClient::Get: a GET whose small answer is collected in memory (the
// statistics events), on one handle kept for the client's life.
#include <cstdio>
#include <string>

#include "net/http_client.h"
#include "net/transfer_trace.h"
#include "sys/cancel_flag.h"
#include "sys/files.h"
#include "sys/folder_tree.h"
#include "sys/text.h"

namespace {

// The whole header line, name included, since Perform appends it to the request's list as it
// stands.
constexpr char kUserAgent[] =
    "User-Agent: Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/70.0.3538.25 Safari/537.36 Core/1.70.3878.400 QQBrowser/10.8.4518.400";
constexpr char kNoHandleText[] = "InitLibCurl is not invoked";

// Progress callback of Get: only the cancel flag.
int GetProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // Without a flag the transfer cannot be cancelled from here. A result other than 0 makes libcurl
  // abort the transfer, so Perform then returns false.
  const auto* cancel = static_cast<const CancelFlag*>(data);
  return cancel && cancel->IsCancelled() ? 1 : 0;
}

// Pre-request callback of Get: the connection is made, the request goes next.
int RequestStarting(void* handler, char*, char*, int, int) {
  (*static_cast<const std::function<void()>*>(handler))();
  return CURL_PREREQFUNC_OK;
}

}  // namespace

std::string HostLineFor(const std::string& url) {
  std::size_t first = url.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  std::size_t last = url.find_last_not_of(' ');
  std::string trimmed = url.substr(first, last - first + 1);
  std::size_t scheme_end = trimmed.find("://");
  if (scheme_end == std::string::npos) return {};
  std::size_t host_start = scheme_end + 3;
  std::size_t host_end = trimmed.find('/', host_start);
  return "Host: " + trimmed.substr(host_start, host_end == std::string::npos
                                                   ? std::string::npos
                                                   : host_end - host_start);
}

// Sets what stays the same for all requests on the handle; Perform adds what changes with each
// one. It has to succeed before Get can transfer anything, and calling it again replaces the
// handle. libcurl keeps `this` and the addresses of members, so the client must not move while the
// handle lives.
bool HttpClient::InitLibCurl() {
  std::lock_guard<std::mutex> hold(lock_);
  errorText_.clear();
  handle_.reset(curl_easy_init());
  if (!handle_) return false;
  CURL* h = handle_.get();
  ApplyTlsOptions(h);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &HttpClient::WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &HttpClient::WriteHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &headerBuffer_);
  curl_easy_setopt(h, CURLOPT_HEADER, 0L);
  ApplyTrace(h, settings_.trace);
  ApplyRedirectRules(h);
  // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, settings_.getTimeout);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, settings_.getConnectTimeout);
  if (cancel_) {
    // libcurl calls the progress function only while NOPROGRESS is 0.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &GetProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, cancel_);
  }
  if (onRequest_) {
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &RequestStarting);
    // libcurl stores only this address; RequestStarting calls whatever function the member holds
    // when the transfer runs.
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &onRequest_);
  }
  return true;
}

size_t HttpClient::WriteBody(char* data, size_t size, size_t count, void* instance) {
  auto* self = static_cast<HttpClient*>(instance);
  size_t bytes = size * count;
  // The mirror gets the raw bytes, before the conversion below. It is opened anew for each chunk
  // in append mode, and a failed open only skips the copy.
  if (!self->mirrorFile_.empty()) {
    if (ScopedFile mirror = OpenFile(self->mirrorFile_, "ab+")) {
      std::fwrite(data, 1, bytes, mirror.get());
    }
  }
  self->bodyBuffer_.append(data, bytes);
  // The body is kept as well-formed UTF-8 up to its first NUL; the answers
  // are small, so converting the whole of it per chunk is affordable.
  self->bodyBuffer_ = WideToUtf8(Utf8ToWide(self->bodyBuffer_));
  // libcurl treats any other count as a write error and ends the transfer, so trouble with the
  // mirror must not change it.
  return bytes;
}

size_t HttpClient::WriteHeader(char* data, size_t size, size_t count, void* buffer) {
  static_cast<std::string*>(buffer)->append(data, size * count);
  return size * count;
}

// Runs one transfer; the caller holds lock_. Both buffers are emptied before the handle is
// checked, so nothing of an earlier answer survives a failure.
bool HttpClient::Perform(const std::string& url) {
  headerBuffer_.clear();
  bodyBuffer_.clear();
  if (!handle_) return false;
  CURL* h = handle_.get();
  std::string host_line = HostLineFor(url);
  ScopedSlist headers;
  Append(headers, "Accept: */*");
  Append(headers, "Accept-Language: zh-CN");
  Append(headers, kUserAgent);
  if (!host_line.empty()) Append(headers, host_line.c_str());
  Append(headers, "Connection: Keep-Alive");
  // libcurl does not copy the list, so `headers` has to live until the transfer is over.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // The route is chosen anew for each URL. Whether the proxy refused the credentials is known only
  // after the transfer, so that field is filled in afterwards.
  lastProxy_ = RouteTransfer(h, url, false);
  CURLcode result = curl_easy_perform(h);
  lastProxy_.refusedCredentials = ProxyRefusedCredentials(h, result);
  // The handle outlives the list: detach it before the list is freed.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  // Only libcurl's result decides here; the HTTP status is left to Get.
  if (result != CURLE_OK) {
    errorText_ = curl_easy_strerror(result);
    return false;
  }
  return true;
}

// The return value alone does not tell success: a transfer that breaks off after a 200 header
// returns 200, with libcurl's error text in `response`. An empty URL returns 0 and leaves
// `response` untouched.
int HttpClient::Get(const std::string& url, std::string& response,
                    const std::wstring& mirrorFile) {
  std::lock_guard<std::mutex> hold(lock_);
  mirrorFile_ = mirrorFile;
  // WriteBody appends, so an old file must go first. This happens even when the URL is empty.
  if (!mirrorFile_.empty()) RemoveFile(mirrorFile_);
  if (url.empty()) return 0;
  CreateFoldersForFile(mirrorFile_);

  std::string effective = url;
  if (url.find("http://") == std::string::npos && url.find("https://") == std::string::npos) {
    effective = "http://" + url;
  }
  bool succeeded = Perform(effective);

  // Stays the result when there is no handle to ask.
  int status = CURLE_UNKNOWN_OPTION;
  if (handle_) {
    long code = 0;
    CURLcode query = curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &code);
    status = query == CURLE_OK ? static_cast<int>(code) : static_cast<int>(query);
  }
  if (succeeded) {
    response = bodyBuffer_;
  } else {
    response = handle_ ? errorText_ : kNoHandleText;
  }
  return status;
}
