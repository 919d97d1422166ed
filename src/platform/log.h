// Diagnostic lines: Android's log there, and a quiet stand-in for it everywhere else.
#pragma once

#ifdef __ANDROID__
#include <android/log.h>
#else
extern "C" int __android_log_print(int priority, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

namespace mirel {

// Receives the lines that its thread logs while it lives. Without one they are dropped.
class LogListener {
 public:
  using Callback = void (*)(void* context, int priority, const char* tag, const char* line);

  LogListener(Callback callback, void* context);
  LogListener(const LogListener&) = delete;
  LogListener& operator=(const LogListener&) = delete;
  ~LogListener();

  void Hear(int priority, const char* tag, const char* line) const {
    callback_(context_, priority, tag, line);
  }

 private:
  Callback callback_;
  void* context_;
  const LogListener* outer_;
};

}  // namespace mirel
#endif

// One printf-style line, with the priority ("error") and the tag of all the library's lines.
#define MIREL_LOG(...) __android_log_print(6, "zel", __VA_ARGS__)
