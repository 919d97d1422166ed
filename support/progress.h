// Shows how far a long loop of a tool has come, on stderr. On a terminal each report takes the
// place of the last on one line; in a log each is a line of its own.
#pragma once

namespace mirel::support {

class Progress {
 public:
  Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  // Ends the line of the last report on a terminal.
  ~Progress();

  // A printf format and its values, without a newline.
  void Report(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  bool terminal_;
  bool lineOpen_ = false;
};

}  // namespace mirel::support
