// What examples/beautify keeps of a photograph's metadata, read back with exiftool, and how it
// refuses an output that it cannot write.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/picture.h"

namespace mirel::support {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string output;  // stdout and stderr.
};

Outcome RunCommand(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  EXPECT_NE(pipe, nullptr) << command;
  if (pipe == nullptr) return {-1, ""};
  std::string output;
  std::array<char, 4096> block;
  while (const size_t count = std::fread(block.data(), 1, block.size(), pipe)) {
    output.append(block.data(), count);
  }
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string Quoted(const fs::path& path) {
  std::string quoted = "'";
  quoted.append(path.string()).append("'");
  return quoted;
}

Outcome Beautify(const fs::path& in, const fs::path& out) {
  return RunCommand(std::string(MIREL_BEAUTIFY) + " " + Quoted(in) + " " + Quoted(out));
}

void RunExifTool(const std::string& arguments, const fs::path& file) {
  const Outcome outcome =
      RunCommand("exiftool -q -overwrite_original " + arguments + " " + Quoted(file));
  ASSERT_EQ(outcome.status, 0) << outcome.output;
}

// One line a tag, "[group] name: value" with values as numbers, but for the groups that describe
// the file rather than the picture. A JPEG's comment, which exiftool counts among them, stays.
std::vector<std::string> Tags(const fs::path& file) {
  const Outcome outcome = RunCommand("exiftool -a -G1 -s -n " + Quoted(file));
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  std::vector<std::string> tags;
  std::istringstream lines(outcome.output);
  for (std::string line; std::getline(lines, line);) {
    const bool comment = line.starts_with("[File]          Comment ");
    const bool aboutTheFile = line.starts_with("[ExifTool]") || line.starts_with("[System]") ||
                              (line.starts_with("[File]") && !comment) ||
                              line.starts_with("[Composite]");
    if (!aboutTheFile) tags.push_back(line);
  }
  return tags;
}

std::string Profile(const fs::path& file) {
  return RunCommand("exiftool -b -ICC_Profile " + Quoted(file)).output;
}

void Append(std::string& bytes, uint32_t value, int length = 4) {
  for (int i = length - 1; i >= 0; --i) bytes.push_back(static_cast<char>(value >> 8 * i));
}

// A small display profile: a header, a description, a copyright and a white point.
std::string MakeProfile() {
  const std::string description = "Test RGB";
  std::string describe = "desc";
  Append(describe, 0);
  Append(describe, description.size() + 1);
  describe.append(description.c_str(), description.size() + 1);
  describe.append(4 + 4 + 2 + 1 + 67, '\0');  // No Unicode or ScriptCode description.
  std::string copyright = "text";
  Append(copyright, 0);
  const std::string notice = "No copyright, use freely";
  copyright.append(notice.c_str(), notice.size() + 1);
  std::string whitePoint = "XYZ ";
  Append(whitePoint, 0);
  for (const uint32_t value : {0xf351u, 0x10000u, 0x116ccu}) Append(whitePoint, value);

  const std::vector<std::pair<std::string, std::string>> tags = {
      {"desc", describe}, {"cprt", copyright}, {"wtpt", whitePoint}};
  std::string table;
  std::string data;
  const size_t start = 128 + 4 + 12 * tags.size();
  for (const auto& [signature, tag] : tags) {
    table += signature;
    Append(table, start + data.size());
    Append(table, tag.size());
    data += tag;
    data.append((4 - data.size() % 4) % 4, '\0');
  }
  std::string header;
  Append(header, start + data.size());
  header.append(4, '\0');      // No preferred engine.
  Append(header, 0x02100000);  // Version 2.1.
  header += "mntrRGB XYZ ";
  for (const uint32_t part : {2024u, 1u, 2u, 3u, 4u, 5u}) Append(header, part, 2);
  header += "acsp";
  header.append(64 - header.size() + 4, '\0');  // Platform to rendering intent.
  for (const uint32_t value : {0xf6d6u, 0x10000u, 0xd32du}) Append(header, value);
  header.resize(128, '\0');
  Append(header, tags.size());
  return header + table + data;
}

class BeautifyExample : public ::testing::Test {
 protected:
  void SetUp() override {
    // Of this process alone, since other runs of the tests may share the folder for temporary
    // files.
    folder_ = fs::path(::testing::TempDir()) /
              ("beautify_example_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::ofstream(folder_ / "test.icc", std::ios::binary) << MakeProfile();
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The files of the folder, by name.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename());
    }
    std::ranges::sort(names);
    return names;
  }

  fs::path folder_;
};

constexpr const char* kExifAndXmp =
    "-Make=Maker -Model='Model 1' -Artist='Ann Example' -DateTimeOriginal='2024:05:06 07:08:09' "
    "-GPSLatitude=51.5 -GPSLatitudeRef=N -GPSLongitude=0.12 -GPSLongitudeRef=W "
    "-XMP-dc:Creator='Ann Example' -XMP-dc:Title='A test' -XMP-xmp:Rating=4";

TEST_F(BeautifyExample, KeepsTheMarkersOfAJpegButItsOrientationAndThumbnail) {
  const fs::path in = folder_ / "in.jpg";
  const fs::path out = folder_ / "out.jpg";
  SavePicture(Picture(32, 24, {200, 100, 50}), folder_ / "thumbnail.jpg");
  fs::copy_file(MIREL_SAMPLE_PORTRAIT, in);
  RunExifTool(std::string(kExifAndXmp) +
                  " -Orientation#=6 '-ICC_Profile<=" + (folder_ / "test.icc").string() +
                  "' '-ThumbnailImage<=" + (folder_ / "thumbnail.jpg").string() + "'",
              in);
  const Outcome outcome = Beautify(in, out);
  ASSERT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_NE(outcome.output.find("face 1:"), std::string::npos) << outcome.output;

  // What the output should say: orientation 1 and no thumbnail, with all else as it was.
  std::vector<std::string> expected;
  for (const std::string& tag : Tags(in)) {
    if (tag.starts_with("[IFD1]")) continue;
    expected.push_back(
        tag.find("Orientation") == std::string::npos ? tag : tag.substr(0, tag.size() - 1) + "1");
  }
  const std::vector<std::string> tags = Tags(in);
  for (const char* tag : {"[File]          Comment                         : File source: ",
                          "[IFD0]          Orientation                     : 6",
                          "[IFD1]          ThumbnailLength                 : ",
                          "[ICC-header]    ProfileClass                    : mntr",
                          "[ICC_Profile]   ProfileDescription              : Test RGB",
                          "[XMP-dc]        Title                           : A test",
                          "[GPS]           GPSLatitude                     : 51.5"}) {
    EXPECT_TRUE(
        std::ranges::any_of(tags, [&](const std::string& line) { return line.starts_with(tag); }))
        << "the input lacks " << tag;
  }
  EXPECT_EQ(Tags(out), expected);
  EXPECT_EQ(Profile(out), MakeProfile());
  EXPECT_EQ(LoadPicture(out).width, LoadPicture(in).width);  // Both turned upright.
  EXPECT_EQ(Files(), (std::vector<std::string>{"in.jpg", "out.jpg", "test.icc", "thumbnail.jpg"}));
}

TEST_F(BeautifyExample, KeepsTheColourAndTextChunksOfAPngAndWritesItAsRgb) {
  const fs::path plain = folder_ / "plain.png";
  const fs::path in = folder_ / "in.png";
  const fs::path out = folder_ / "out.png";
  Outcome outcome = Beautify(MIREL_SAMPLE_PORTRAIT, plain);
  ASSERT_EQ(outcome.status, 0) << outcome.output;
  // A JPEG has no alpha, so neither has the PNG made of it; the sRGB chunk goes with an ICC
  // profile.
  EXPECT_EQ(RunCommand("exiftool -s3 -n -ColorType " + Quoted(plain)).output, "2\n");
  fs::copy_file(plain, in);
  RunExifTool(std::string(kExifAndXmp) + " -PNG:sRGBRendering= -PNG:Gamma=2.2 -PNG:Title='A PNG'" +
                  " '-ICC_Profile<=" + (folder_ / "test.icc").string() + "'",
              in);
  const std::vector<std::string> tags = Tags(in);
  for (const char* tag : {"[PNG]           Gamma                           : 2.2",
                          "[ICC_Profile]   ProfileDescription              : Test RGB",
                          "[PNG]           Title                           : A PNG",
                          "[IFD0]          Artist                          : Ann Example",
                          "[XMP-dc]        Title                           : A test"}) {
    EXPECT_TRUE(
        std::ranges::any_of(tags, [&](const std::string& line) { return line.starts_with(tag); }))
        << "the input lacks " << tag;
  }

  outcome = Beautify(in, out);
  ASSERT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_EQ(Tags(out), tags);
  EXPECT_EQ(Profile(out), MakeProfile());
}

TEST_F(BeautifyExample, RefusesAnOutputThatItCannotWriteBeforeAnyWork) {
  fs::create_directory(folder_ / "folder.png");
  for (const fs::path& out : {folder_ / "missing" / "out.png", folder_ / "folder.png",
                              folder_ / "test.icc" / "out.jpg"}) {
    const Outcome outcome = Beautify(MIREL_SAMPLE_PORTRAIT, out);
    EXPECT_EQ(outcome.status, 1) << out;
    EXPECT_TRUE(outcome.output.starts_with("beautify: cannot write " + out.string() + ": "))
        << outcome.output;
    EXPECT_EQ(outcome.output.find("face"), std::string::npos) << outcome.output;
  }
  // Nor does a failure afterwards leave a file behind.
  const Outcome outcome = Beautify(folder_ / "test.icc", folder_ / "out.png");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(outcome.output.starts_with("beautify: cannot read ")) << outcome.output;
  EXPECT_EQ(Files(), (std::vector<std::string>{"folder.png", "test.icc"}));
}

}  // namespace
}  // namespace mirel::support
