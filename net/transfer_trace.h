// libcurl's verbose trace of a transfer, into the support log only, with
// every credential hidden (credential_mask.h); request and answer bodies
// never reach it.
//
// Thread: any; the log must outlive the transfer (it is shared).
#pragma once

#include "net/curl_handles.h"
#include "sys/support_log.h"

// Turns the trace on for `handle`, into `trace`; without a log libcurl
// stays quiet.
void ApplyTrace(CURL* handle, const SupportLogRef& trace);
