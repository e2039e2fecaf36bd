#include "net/http_client.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "net/folder_chain.h"
#include "net/resolver_lookup.h"
#include "sys/files.h"
#include "sys/text.h"

namespace {

constexpr char kUserAgent[] =
    "User-Agent: Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/70.0.3538.25 Safari/537.36 Core/1.70.3878.400 QQBrowser/10.8.4518.400";
constexpr char kNoHandleText[] = "InitLibCurl is not invoked";
constexpr long kDownloadBufferSize = 256 * 1024;

using Clock = std::chrono::steady_clock;

// What libcurl's progress callback needs to reach the caller, and the
// stall watch: when the byte count last moved.
struct ProgressRecord {
  CURL* handle;
  const DownloadProgress& progress;
  Clock::duration stallLimit;
  curl_off_t lastReceived;
  Clock::time_point lastChange;
};

int ProgressTrampoline(void* data, curl_off_t total, curl_off_t received, curl_off_t,
                       curl_off_t) {
  auto* record = static_cast<ProgressRecord*>(data);
  bool go_on = true;
  if (record->progress) {
    curl_off_t speed = 0;
    if (curl_easy_getinfo(record->handle, CURLINFO_SPEED_DOWNLOAD_T, &speed) != CURLE_OK) {
      speed = 0;
    }
    go_on = record->progress(static_cast<int64_t>(total), static_cast<int64_t>(received),
                             static_cast<double>(speed));
  }
  // libcurl calls back about once a second even while nothing arrives, so
  // a transfer that has not moved for the stall limit ends here.
  Clock::time_point now = Clock::now();
  if (received != record->lastReceived) {
    record->lastReceived = received;
    record->lastChange = now;
  } else if (now - record->lastChange >= record->stallLimit) {
    go_on = false;
  }
  return go_on ? 0 : 1;
}

size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
  size_t written = std::fwrite(data, size, count, static_cast<std::FILE*>(file));
  return written == count ? size * count : written;
}

// Host and port libcurl will connect to for `url`, for a CURLOPT_RESOLVE
// entry. False when the URL cannot be parsed.
bool HostAndPort(const char* url, std::string& host, std::string& port) {
  ScopedCurlUrl parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url, 0) != CURLUE_OK) return false;
  char* part = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &part, 0) != CURLUE_OK) return false;
  host = part;
  curl_free(part);
  if (curl_url_get(parsed.get(), CURLUPART_PORT, &part, CURLU_DEFAULT_PORT) != CURLUE_OK) {
    return false;
  }
  port = part;
  curl_free(part);
  return true;
}

// Makes the transfer use `resolver` for its host. libcurl built with c-ares
// takes the servers itself; any other build refuses, and the host is then
// looked up through them here and the answer pinned for this handle. The
// returned list must outlive the transfer.
ScopedSlist UseResolver(CURL* handle, const char* url, const std::string& resolver,
                        long timeout_ms) {
  ScopedSlist pins;
  if (curl_easy_setopt(handle, CURLOPT_DNS_SERVERS, resolver.c_str()) == CURLE_OK) return pins;
  std::string host;
  std::string port;
  if (!HostAndPort(url, host, port)) return pins;
  std::vector<std::string> addresses = LookupThroughServers(host, resolver, timeout_ms);
  if (addresses.empty()) return pins;
  std::string entry = host + ":" + port + ":";
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (i) entry += ",";
    entry += addresses[i];
  }
  Append(pins, entry.c_str());
  curl_easy_setopt(handle, CURLOPT_RESOLVE, pins.get());
  return pins;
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

HttpClient::HttpClient() : HttpClient(DefaultHttpSettings()) {}

HttpClient::HttpClient(const HttpSettings& settings) : settings_(settings) {}

HttpClient::~HttpClient() = default;

void HttpClient::ApplyTlsOptions(CURL* handle) const {
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings_.caBundle.empty()) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, settings_.caBundle.c_str());
  } else {
    // Only a Windows build has a native store to use; elsewhere libcurl
    // ignores the flag and keeps its built-in default.
    curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  }
}

bool HttpClient::InitLibCurl() {
  std::lock_guard<std::mutex> hold(lock_);
  error_text_.clear();
  handle_.reset(curl_easy_init());
  if (!handle_) return false;
  CURL* h = handle_.get();
  ApplyTlsOptions(h);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &HttpClient::WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &HttpClient::WriteHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &header_buffer_);
  curl_easy_setopt(h, CURLOPT_HEADER, 0L);
  curl_easy_setopt(h, CURLOPT_VERBOSE, settings_.verbose ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, settings_.maxRedirects);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, settings_.getTimeout);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, settings_.getConnectTimeout);
  return true;
}

size_t HttpClient::WriteBody(char* data, size_t size, size_t count, void* instance) {
  auto* self = static_cast<HttpClient*>(instance);
  size_t bytes = size * count;
  if (!self->mirror_file_.empty()) {
    if (ScopedFile mirror = OpenFile(self->mirror_file_, "ab+")) {
      std::fwrite(data, 1, bytes, mirror.get());
    }
  }
  self->body_buffer_.append(data, bytes);
  // The body is kept as well-formed UTF-8 up to its first NUL; the answers
  // are small, so converting the whole of it per chunk is affordable.
  self->body_buffer_ = WideToUtf8(Utf8ToWide(self->body_buffer_));
  return bytes;
}

size_t HttpClient::WriteHeader(char* data, size_t size, size_t count, void* buffer) {
  static_cast<std::string*>(buffer)->append(data, size * count);
  return size * count;
}

bool HttpClient::Perform(const std::string& url) {
  header_buffer_.clear();
  body_buffer_.clear();
  if (!handle_) return false;
  CURL* h = handle_.get();
  std::string host_line = HostLineFor(url);
  ScopedSlist headers;
  Append(headers, "Accept: */*");
  Append(headers, "Accept-Language: zh-CN");
  Append(headers, kUserAgent);
  if (!host_line.empty()) Append(headers, host_line.c_str());
  Append(headers, "Connection: Keep-Alive");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  last_proxy_ = RouteTransfer(h, url, false);
  CURLcode result = curl_easy_perform(h);
  last_proxy_.refusedCredentials = ProxyRefusedCredentials(h, result);
  // The handle outlives the list: detach it before the list is freed.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  if (result != CURLE_OK) {
    error_text_ = curl_easy_strerror(result);
    return false;
  }
  return true;
}

int HttpClient::Get(const std::string& url, std::string& response,
                    const std::wstring& mirror_file) {
  std::lock_guard<std::mutex> hold(lock_);
  mirror_file_ = mirror_file;
  if (!mirror_file_.empty()) RemoveFile(mirror_file_);
  if (url.empty()) return 0;
  CreateFoldersForFile(mirror_file_);

  std::string effective = url;
  if (url.find("http://") == std::string::npos && url.find("https://") == std::string::npos) {
    effective = "http://" + url;
  }
  bool succeeded = Perform(effective);

  int status = CURLE_UNKNOWN_OPTION;
  if (handle_) {
    long code = 0;
    CURLcode query = curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &code);
    status = query == CURLE_OK ? static_cast<int>(code) : static_cast<int>(query);
  }
  if (succeeded) {
    response = body_buffer_;
  } else {
    response = handle_ ? error_text_ : kNoHandleText;
  }
  return status;
}

bool HttpClient::Download(const char* url, const std::string& resolver,
                          const std::wstring& target, const DownloadProgress& progress) {
  RemoveFile(target);
  if (!url || !*url) return false;
  CreateFoldersForFile(target);
  // "wb" rather than append: if the deletion above failed, a stale file
  // must not end up in front of the new bytes.
  ScopedFile file = OpenFile(target, "wb");
  if (!file) return false;
  ScopedCurl handle(curl_easy_init());
  if (!handle) return false;

  CURL* h = handle.get();
  ProgressRecord record{h, progress, std::chrono::seconds(settings_.downloadStallTimeout), 0,
                        Clock::now()};
  curl_easy_setopt(h, CURLOPT_URL, url);
  ApplyTlsOptions(h);
  curl_easy_setopt(h, CURLOPT_HEADER, 0L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteToFile);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, file.get());
  // Larger reads mean fewer writes and callbacks for a package of 100 MB.
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kDownloadBufferSize);
  curl_easy_setopt(h, CURLOPT_VERBOSE, settings_.verbose ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  // A loop must end, and a package that will be run must not arrive over
  // plain HTTP after a redirect.
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, settings_.maxRedirects);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  ScopedSlist pins;
  if (!resolver.empty()) pins = UseResolver(h, url, resolver, settings_.resolverTimeoutMs);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &ProgressTrampoline);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &record);
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Without a limit a dead connection would hold the install job forever;
  // a stalled server is caught by the progress trampoline.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, settings_.downloadConnectTimeout);

  last_proxy_ = RouteTransfer(h, url, !resolver.empty());
  CURLcode result = curl_easy_perform(h);
  last_proxy_.refusedCredentials = ProxyRefusedCredentials(h, result);
  long status = 0;
  if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) status = 0;
  handle.reset();
  // A failed flush on closing is a failed download too.
  bool closed = std::fclose(file.release()) == 0;
  if (result == CURLE_OK && closed && status >= 200 && status <= 399) return true;
  RemoveFile(target);
  return false;
}
