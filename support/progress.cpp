#include "support/progress.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

namespace mirel::support {

Progress::Progress() : terminal_(isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() {
  if (lineOpen_) std::fputc('\n', stderr);
}

void Progress::Report(const char* format, ...) {
  // On a terminal the line is cleared to its end, so that a shorter report leaves nothing behind.
  if (terminal_) std::fputs("\r\033[K", stderr);
  va_list values;
  va_start(values, format);
  std::vfprintf(stderr, format, values);
  va_end(values);
  if (!terminal_) std::fputc('\n', stderr);
  lineOpen_ = terminal_;
  std::fflush(stderr);
}

}  // namespace mirel::support
