// How examples/beautify replaces a file that is there already, reads a JPEG of printers' inks,
// and one without its end marker.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <jpeglib.h>

#include "run.h"
#include "support/picture.h"

namespace mirel::support {
namespace {

namespace fs = std::filesystem;

using ReadAndReplaced = ExampleFolder;

struct Owner {
  uid_t user;
  gid_t group;
  mode_t mode;
};

Owner OwnerOf(const fs::path& path) {
  struct stat status = {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return {status.st_uid, status.st_gid, status.st_mode & 0777};
}

// A private picture stays private, whether it is beautified in place or replaced by another.
TEST_F(ReadAndReplaced, AReplacedFileKeepsItsModeAndOwner) {
  constexpr uid_t kNobody = 65534;
  const uid_t user = geteuid();
  const gid_t group = getegid();
  struct Case {
    std::string name;
    bool inPlace;
    Owner owner;
  };
  std::vector<Case> cases = {{"private.jpg", true, {user, group, 0600}},
                             {"shared.jpg", false, {user, group, 0640}},
                             {"read-only.png", false, {user, group, 0444}}};
  // Only the superuser may give a file to another.
  if (user == 0) cases.push_back({"theirs.jpg", true, {kNobody, kNobody, 0640}});
  for (const Case& file : cases) {
    const fs::path out = folder_ / file.name;
    if (fs::path(file.name).extension() == ".png") {
      SavePicture(LoadPicture(MIREL_SAMPLE_PORTRAIT), out);
    } else {
      fs::copy_file(MIREL_SAMPLE_PORTRAIT, out);
    }
    ASSERT_EQ(chown(out.c_str(), file.owner.user, file.owner.group), 0);
    ASSERT_EQ(chmod(out.c_str(), file.owner.mode), 0);
    const Bytes before = ReadBytes(out);

    const Outcome outcome = Beautify(file.inPlace ? out : fs::path(MIREL_SAMPLE_PORTRAIT), out);
    ASSERT_EQ(outcome.status, 0) << file.name << ": " << outcome.output;
    EXPECT_NE(ReadBytes(out), before) << file.name;
    const Owner after = OwnerOf(out);
    EXPECT_EQ(after.mode, file.owner.mode) << file.name;
    EXPECT_EQ(after.user, file.owner.user) << file.name;
    EXPECT_EQ(after.group, file.owner.group) << file.name;
  }
  // A new file takes the mode that the umask gives.
  const mode_t mask = umask(0);
  umask(mask);
  ASSERT_EQ(Beautify(MIREL_SAMPLE_PORTRAIT, folder_ / "new.jpg").status, 0);
  EXPECT_EQ(OwnerOf(folder_ / "new.jpg").mode, 0666 & ~mask);
}

// Four bytes a pixel in the order that libjpeg takes CMYK: the inks of RGB with the most black
// that they allow, each stored inverted as files with the Adobe marker keep them.
std::vector<JSAMPLE> InvertedInks(const Picture& picture) {
  std::vector<JSAMPLE> inks;
  inks.reserve(picture.pixels.size() * 4);
  for (const Rgba pixel : picture.pixels) {
    const int most = std::max({pixel.r, pixel.g, pixel.b});
    const auto ink = [&](int channel) {
      return most == 0 ? 0 : 255 - (255 * (most - channel) + most / 2) / most;  // Inverted.
    };
    inks.insert(inks.end(), {static_cast<JSAMPLE>(ink(pixel.r)), static_cast<JSAMPLE>(ink(pixel.g)),
                             static_cast<JSAMPLE>(ink(pixel.b)), static_cast<JSAMPLE>(most)});
  }
  return inks;
}

struct JpegEncoding {
  J_COLOR_SPACE colours = JCS_YCbCr;
  bool progressive = false;
};

// In YCbCr, at one scan or several; or as print and layout programs write CMYK or its YCCK
// encoding, with the Adobe marker and a colour profile.
void SaveJpeg(const Picture& picture, JpegEncoding encoding, const fs::path& path) {
  const bool inks = encoding.colours == JCS_CMYK || encoding.colours == JCS_YCCK;
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  jpeg_error_mgr errors;
  jpeg_compress_struct codec = {};
  codec.err = jpeg_std_error(&errors);
  jpeg_create_compress(&codec);
  jpeg_stdio_dest(&codec, file);
  codec.image_width = picture.width;
  codec.image_height = picture.height;
  codec.input_components = 4;
  codec.in_color_space = inks ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_set_defaults(&codec);
  jpeg_set_colorspace(&codec, encoding.colours);
  if (encoding.progressive) jpeg_simple_progression(&codec);
  jpeg_set_quality(&codec, 95, TRUE);
  jpeg_start_compress(&codec, TRUE);
  if (inks) {
    // The start of a profile of inks, which would give an RGB picture the wrong colours.
    constexpr char kProfile[] = "ICC_PROFILE\0\1\1CMYK";
    jpeg_write_marker(&codec, JPEG_APP0 + 2, reinterpret_cast<const JOCTET*>(kProfile),
                      sizeof kProfile);
  }
  const auto* rgba = reinterpret_cast<const JSAMPLE*>(picture.pixels.data());
  std::vector<JSAMPLE> samples =
      inks ? InvertedInks(picture) : std::vector(rgba, rgba + picture.pixels.size() * 4);
  for (int y = 0; y < picture.height; ++y) {
    JSAMPROW row = &samples[static_cast<size_t>(y) * picture.width * 4];
    jpeg_write_scanlines(&codec, &row, 1);
  }
  jpeg_finish_compress(&codec);
  jpeg_destroy_compress(&codec);
  std::fclose(file);
}

double MeanDifference(const Picture& a, const Picture& b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  if (a.pixels.size() != b.pixels.size()) return 255;
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    sum += std::abs(a.pixels[i].r - b.pixels[i].r) + std::abs(a.pixels[i].g - b.pixels[i].g) +
           std::abs(a.pixels[i].b - b.pixels[i].b);
  }
  return sum / (3.0 * a.pixels.size());
}

TEST_F(ReadAndReplaced, BeautifiesACmykJpegAsTheSamePictureInRgb) {
  const Picture portrait = LoadPicture(MIREL_SAMPLE_PORTRAIT);
  SavePicture(portrait, folder_ / "rgb.jpg");
  const Outcome rgb = Beautify(folder_ / "rgb.jpg", folder_ / "rgb-out.png");
  ASSERT_EQ(rgb.status, 0) << rgb.output;
  const Picture expected = LoadPicture(folder_ / "rgb-out.png");

  for (const J_COLOR_SPACE encoding : {JCS_YCCK, JCS_CMYK}) {
    const std::string name = encoding == JCS_YCCK ? "ycck" : "cmyk";
    SaveJpeg(portrait, {.colours = encoding}, folder_ / (name + ".jpg"));
    const Outcome outcome = Beautify(folder_ / (name + ".jpg"), folder_ / (name + "-out.png"));
    ASSERT_EQ(outcome.status, 0) << name << ": " << outcome.output;
    EXPECT_NE(outcome.output.find("face 1:"), std::string::npos) << outcome.output;
    const Picture result = LoadPicture(folder_ / (name + "-out.png"));
    EXPECT_LT(MeanDifference(result, expected), 12) << name;

    ASSERT_EQ(Beautify(folder_ / (name + ".jpg"), folder_ / (name + "-out.jpg")).status, 0);
    const Bytes written = ReadBytes(folder_ / (name + "-out.jpg"));
    const std::string_view profile = "ICC_PROFILE";
    EXPECT_EQ(std::search(written.begin(), written.end(), profile.begin(), profile.end()),
              written.end())
        << name << ": the profile of the inks is kept";
  }
}

// Cut downloads and some cameras leave a file without its end marker, which has every row; a file
// whose data ends before its rows do, or before the last scan of a progressive one, is refused.
TEST_F(ReadAndReplaced, ReadsAJpegWithoutItsEndMarkerButRefusesOneCutShort) {
  const Picture portrait = LoadPicture(MIREL_SAMPLE_PORTRAIT);
  SaveJpeg(portrait, {.progressive = true}, folder_ / "progressive.jpg");
  const std::string refused = "its header says 512 x 600 pixels, more than its data holds";
  for (const fs::path& whole : {fs::path(MIREL_SAMPLE_PORTRAIT), folder_ / "progressive.jpg"}) {
    const Bytes file = ReadBytes(whole);
    const Outcome outcome = Beautify(whole, folder_ / "whole.png");
    ASSERT_EQ(outcome.status, 0) << whole << ": " << outcome.output;
    ASSERT_EQ(Bytes(file.end() - 2, file.end()), (Bytes{0xff, 0xd9}));

    struct Cut {
      std::string name;
      size_t length;
      bool read;
    };
    std::vector<Cut> cuts = {{"unended.jpg", file.size() - 2, true},
                             {"three-fifths.jpg", file.size() * 3 / 5, false}};
    const Bytes scanStart = {0xff, 0xda};
    const auto lastScan =
        std::find_end(file.begin(), file.end(), scanStart.begin(), scanStart.end());
    if (whole.filename() == "progressive.jpg") {
      cuts.push_back({"before-last-scan.jpg", static_cast<size_t>(lastScan - file.begin()), false});
    }
    for (const Cut& cut : cuts) {
      const std::string what = whole.filename().string() + ", " + cut.name;
      WriteBytes(folder_ / cut.name, Bytes(file.begin(), file.begin() + cut.length));
      const Outcome read = Beautify(folder_ / cut.name, folder_ / "cut.png");
      if (cut.read) {
        ASSERT_EQ(read.status, 0) << what << ": " << read.output;
        EXPECT_EQ(LoadPicture(folder_ / "cut.png"), LoadPicture(folder_ / "whole.png")) << what;
      } else {
        EXPECT_EQ(read.status, 1) << what << ": " << read.output;
        EXPECT_NE(read.output.find(refused), std::string::npos) << what << ": " << read.output;
        EXPECT_FALSE(fs::exists(folder_ / "cut.png")) << what;
      }
      fs::remove(folder_ / "cut.png");
    }
  }
}

}  // namespace
}  // namespace mirel::support
