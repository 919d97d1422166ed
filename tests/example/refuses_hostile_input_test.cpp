// How examples/beautify meets files that lie about their size, signals that end it or that its
// parent ignores, and an output that it may not replace.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run.h"
#include "support/canvas.h"
#include "support/picture.h"

namespace mirel::support {
namespace {

namespace fs = std::filesystem;

void PutBigEndian(Bytes& bytes, size_t at, uint32_t value, int length) {
  for (int i = 0; i < length; ++i)
    bytes[at + i] = static_cast<uint8_t>(value >> 8 * (length - 1 - i));
}

// A small picture whose frame header says `width` x `height`.
Bytes ForgedJpeg(const fs::path& folder, uint32_t width, uint32_t height,
                 JpegEncoding encoding = {}) {
  SaveJpeg(Picture(64, 48, {90, 120, 150}), encoding, folder / "small.jpg");
  Bytes bytes = ReadBytes(folder / "small.jpg");
  fs::remove(folder / "small.jpg");
  const uint8_t frame = encoding.progressive ? 0xc2 : 0xc0;
  for (size_t at = 2; at + 9 < bytes.size(); ++at) {
    if (bytes[at] == 0xff && bytes[at + 1] == frame) {
      PutBigEndian(bytes, at + 5, height, 2);
      PutBigEndian(bytes, at + 7, width, 2);
      return bytes;
    }
  }
  ADD_FAILURE() << "no frame header";
  return bytes;
}

// The same for a PNG, whose header keeps a checksum that fits.
Bytes ForgedPng(const fs::path& folder, uint32_t width, uint32_t height) {
  SavePicture(Picture(64, 48, {90, 120, 150}), folder / "small.png");
  Bytes bytes = ReadBytes(folder / "small.png");
  fs::remove(folder / "small.png");
  constexpr size_t kHeader = 12;  // Of the header chunk's type, after the signature and length.
  PutBigEndian(bytes, kHeader + 4, width, 4);
  PutBigEndian(bytes, kHeader + 8, height, 4);
  PutBigEndian(bytes, kHeader + 17, crc32(0, &bytes[kHeader], 17), 4);
  return bytes;
}

using HostileInput = ExampleFolder;

TEST_F(HostileInput, IsRefusedBeforeItsClaimedSizeIsInMemory) {
  struct Case {
    std::string name;
    Bytes bytes;
    std::string why;
  };
  const Case cases[] = {
      {"huge.jpg", ForgedJpeg(folder_, 65500, 65500), "its header says 65500 x 65500 pixels"},
      {"huge.png", ForgedPng(folder_, 40000, 40000), "its header says 40000 x 40000 pixels"},
      {"large.png", ForgedPng(folder_, 30000, 20000), "30000 x 20000 pixels, more than its"},
      // Their data ends long before the rows that they claim.
      {"large.jpg", ForgedJpeg(folder_, 30000, 20000),
       "its header says 30000 x 20000 pixels, more than its data holds"},
      {"tall.jpg", ForgedJpeg(folder_, 64, 480),
       "its header says 64 x 480 pixels, more than its data holds"},
  };
  constexpr long kMostKilobytes = 500 << 10;
  for (const Case& input : cases) {
    WriteBytes(folder_ / input.name, input.bytes);
    const Outcome outcome =
        RunBeautify({(folder_ / input.name).string(), (folder_ / "out.jpg").string()});
    EXPECT_EQ(outcome.status, 1) << input.name << ": " << outcome.output;
    EXPECT_NE(outcome.output.find(input.why), std::string::npos) << outcome.output;
    EXPECT_LT(outcome.peakKilobytes, kMostKilobytes) << input.name;
    EXPECT_EQ(Files(), std::vector<std::string>{input.name});
    fs::remove(folder_ / input.name);
  }
  // A stream without end is no picture from its first bytes.
  const Outcome outcome = RunBeautify({"/dev/zero", (folder_ / "out.png").string()});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.output.find("neither a JPEG nor a PNG file"), std::string::npos)
      << outcome.output;
  EXPECT_TRUE(Files().empty());
}

// The megabytes that a message says a picture needs, or 0.
long SaidMegabytes(const std::string& output) {
  const std::string before = "needs about ";
  const size_t at = output.find(before);
  return at == std::string::npos ? 0 : std::atol(output.c_str() + at + before.size());
}

// Under a limit such as `ulimit -v` sets, a header that lies is refused as it is without one, and a
// picture that needs more memory than the limit allows is said to, with how much it needs: while it
// is read, or later, while its faces are beautified. What it is said to need is what it takes.
TEST_F(HostileInput, SaysWhenMemoryRunsOutAndHowMuchThePictureNeeds) {
  constexpr rlim_t kAddressSpace = 90 << 20;
  SavePicture(Picture(6000, 4000, {90, 120, 150}), folder_ / "flat.jpg");
  SavePicture(Scale(LoadPicture(MIREL_SAMPLE_PORTRAIT), 4), folder_ / "portrait.jpg");
  struct Case {
    std::string name;
    Bytes bytes;
    std::string why;
  };
  const Case cases[] = {
      {"liar.jpg", ForgedJpeg(folder_, 30000, 30000),
       "cannot read " + (folder_ / "liar.jpg").string() +
           ": its header says 30000 x 30000 pixels, more than its data holds"},
      // Gathered whole before its first row comes out.
      {"progressive-liar.jpg", ForgedJpeg(folder_, 30000, 30000, {.progressive = true}),
       "its header says 30000 x 30000 pixels, more than its data holds"},
      {"flat.jpg", ReadBytes(folder_ / "flat.jpg"),
       "beautify: out of memory: a picture of 6000 x 4000 pixels needs about "},
      {"portrait.jpg", ReadBytes(folder_ / "portrait.jpg"),
       "beautify: out of memory: a picture of 2048 x 2400 pixels needs about "},
  };
  fs::remove(folder_ / "flat.jpg");
  fs::remove(folder_ / "portrait.jpg");
  for (const Case& input : cases) {
    const fs::path in = folder_ / input.name;
    WriteBytes(in, input.bytes);
    const Outcome outcome =
        RunBeautify({in.string(), (folder_ / "out.png").string()}, {.addressSpace = kAddressSpace});
    EXPECT_EQ(outcome.status, 1) << input.name << ": " << outcome.output;
    EXPECT_NE(outcome.output.find(input.why), std::string::npos) << outcome.output;
    EXPECT_EQ(Files(), std::vector<std::string>{input.name});
    if (input.name == "portrait.jpg") {
      const Outcome whole = Beautify(in, folder_ / "out.png");
      ASSERT_EQ(whole.status, 0) << whole.output;
      EXPECT_LE(whole.peakKilobytes >> 10, SaidMegabytes(outcome.output)) << outcome.output;
      EXPECT_GE(whole.peakKilobytes >> 10, SaidMegabytes(outcome.output) * 4 / 5) << outcome.output;
    }
    fs::remove(in);
  }
}

TEST_F(HostileInput, SignalsEndTheRunWithoutAPartialFileButThoseThatTheParentIgnores) {
  const fs::path out = folder_ / "out.jpg";
  const auto writing = [&](pid_t program) {
    return fs::exists(out.string() + "." + std::to_string(program) + ".tmp");
  };
  // Under nohup, or from a shell that runs it in the background; the others are not ignored: a
  // terminal's quit key, a reader of stdout that has gone, a time or file-size limit.
  const RunOptions runs[] = {
      {.ignored = SIGHUP, .sent = SIGHUP, .ready = writing},
      {.ignored = SIGINT, .sent = SIGINT, .ready = writing},
      {.sent = SIGTERM, .ready = writing},
      {.sent = SIGQUIT, .ready = writing},
      {.sent = SIGPIPE, .ready = writing},
      {.sent = SIGXFSZ, .ready = writing},
  };
  for (const RunOptions& run : runs) {
    const Outcome outcome = RunBeautify({MIREL_SAMPLE_PORTRAIT, out.string()}, run);
    if (run.ignored != 0) {
      EXPECT_EQ(outcome.status, 0) << "signal " << run.sent << ": " << outcome.output;
      EXPECT_EQ(Files(), std::vector<std::string>{"out.jpg"});
    } else {
      EXPECT_EQ(outcome.status, -1) << "signal " << run.sent << ": " << outcome.output;
      EXPECT_TRUE(Files().empty()) << "signal " << run.sent;  // Killed, the partial file removed.
    }
    fs::remove(out);
  }
}

// Only the superuser can run it as another user.
TEST_F(HostileInput, AnOutputOfAnotherUserInAStickyFolderIsRefusedBeforeAnyWork) {
  if (geteuid() != 0) GTEST_SKIP() << "needs to run as root";
  constexpr uid_t kNobody = 65534;
  const fs::path sticky = folder_ / "shared";
  fs::create_directory(sticky);
  fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(sticky, fs::perms::all | fs::perms::sticky_bit);
  const fs::path out = sticky / "out.jpg";
  WriteBytes(out, {1, 2, 3});

  const Outcome outcome = RunBeautify({MIREL_SAMPLE_PORTRAIT, out.string()}, {.user = kNobody});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(outcome.output.starts_with("beautify: cannot write " + out.string() +
                                         ": it belongs to another user"))
      << outcome.output;
  EXPECT_EQ(ReadBytes(out), (Bytes{1, 2, 3}));
  EXPECT_EQ(std::distance(fs::directory_iterator(sticky), {}), 1);
}

}  // namespace
}  // namespace mirel::support
