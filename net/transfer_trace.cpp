#include "net/transfer_trace.h"

#include <string>

#include "net/credential_mask.h"

namespace {

// Every credential in the trace is hidden (credential_mask.h): libcurl
// names the proxy of the environment as it was given, password and all.
int TraceToLog(CURL*, curl_infotype type, char* data, size_t size, void* log) {
  SupportLog* trace = static_cast<SupportLog*>(log);
  if (type == CURLINFO_HEADER_IN) {
    trace->WriteTrace('<', data, size);
  } else if (type == CURLINFO_TEXT || type == CURLINFO_HEADER_OUT) {
    std::string shown = HideCredentials(data, size);
    trace->WriteTrace(type == CURLINFO_TEXT ? '*' : '>', shown.data(), shown.size());
  }
  return 0;
}

}  // namespace

void ApplyTrace(CURL* h, const SupportLogRef& trace) {
  if (!trace) return;
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &TraceToLog);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, trace.get());
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
}
