/*
 * Converts title and text to UTF-8 and prints them joined by a colon.
 */
#include "toolkit/headless/stderr_error_reporter.h"

#include <cstdio>

#include "sys/text.h"

namespace tk {

void StderrErrorReporter::ReportError(const std::wstring& title, const std::wstring& text) {
  std::fprintf(stderr, "%s: %s\n", WideToUtf8(title).c_str(), WideToUtf8(text).c_str());
}

}  // namespace tk
