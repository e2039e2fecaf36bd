// What every transfer of the client shares: its settings, TLS checks and
// redirect rules. The statistics GET is in http_get.cpp, the resumable
// download in http_download.cpp.
#include "net/http_client.h"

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

void HttpClient::ApplyRedirectRules(CURL* handle) const {
  // A loop must end, and neither a package that will be run nor an event
  // carrying the machine id may travel over plain HTTP after a redirect.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, settings_.maxRedirects);
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
}
