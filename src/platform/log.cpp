/*
 * Passes each formatted line to the calling thread's innermost listener. The listeners of a thread
 * form a stack through outer_, so they must be destroyed on that thread in reverse order of
 * construction.
 */
#include "platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace mirel {
namespace {

thread_local const LogListener* currentListener = nullptr;

}  // namespace

LogListener::LogListener(Callback callback, void* context)
    : callback_(callback), context_(context), outer_(std::exchange(currentListener, this)) {}

LogListener::~LogListener() { currentListener = outer_; }

}  // namespace mirel

extern "C" int __android_log_print(int priority, const char* tag, const char* format, ...) {
  if (mirel::currentListener == nullptr) return 0;
  char line[1024];
  va_list arguments;
  va_start(arguments, format);
  // Cuts the line to 1023 characters, yet returns its full length.
  const int length = std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  mirel::currentListener->Hear(priority, tag, line);
  return length;
}
