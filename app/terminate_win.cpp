// The handler std::terminate calls by default, replaced in the Windows
// executable. The runtime's own prints the demangled type of an uncaught
// exception to standard error; the demangler alone is some 45 KB of the
// downloaded executable. This one prints the exception's what() text, as
// the runtime's does after the type, and aborts as it does.
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  const char* what = "no exception active";
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
      what = "an exception not derived from std::exception";
    }
  }
  // fputs, not fprintf: the runtime's printf brings its own formatter.
  std::fputs("terminate called: ", stderr);
  std::fputs(what, stderr);
  std::fputs("\n", stderr);
  std::abort();
}

}  // namespace __gnu_cxx
