// Error reports for a process without windows: one line on standard error.
#pragma once

#include "toolkit/core/backend.h"

namespace tk {

class StderrErrorReporter : public ErrorReporter {
 public:
  void ReportError(const std::wstring& title, const std::wstring& text) override;
};

}  // namespace tk
