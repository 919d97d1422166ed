// Runs examples/beautify as a user does, in a folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "support/picture.h"

namespace mirel::support {

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);

struct Outcome {
  int status;          // The exit status, or -1 when a signal ended the program.
  std::string output;  // stdout and stderr.
  long peakKilobytes = 0;
};

struct JpegEncoding {
  J_COLOR_SPACE colours = JCS_YCbCr;
  bool progressive = false;
};

// In YCbCr, at one scan or several; or as print and layout programs write CMYK or its YCCK
// encoding, with the Adobe marker and a colour profile.
void SaveJpeg(const Picture& picture, JpegEncoding encoding, const std::filesystem::path& path);

// Through the shell.
Outcome RunCommand(const std::string& command);

std::string Quoted(const std::filesystem::path& path);

struct RunOptions {
  int ignored = 0;  // A signal that the program starts with ignored.
  int sent = 0;     // Unless 0, sent every few milliseconds until the program ends,
  std::function<bool(pid_t)> ready = [](pid_t) { return true; };  // from when this holds.
  uid_t user = 0;  // Unless 0, the user that the program runs as.
  // Unless 0, the most bytes of address space that the program may take, as `ulimit -v` sets it.
  rlim_t addressSpace = 0;
};

// Without a shell.
Outcome RunBeautify(const std::vector<std::string>& arguments, const RunOptions& options = {});

inline Outcome Beautify(const std::filesystem::path& in, const std::filesystem::path& out) {
  return RunBeautify({in.string(), out.string()});
}

class ExampleFolder : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The files of the folder, by name.
  std::vector<std::string> Files() const;

  std::filesystem::path folder_;
};

}  // namespace mirel::support
