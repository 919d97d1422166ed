// How examples/beautify replaces a file that is there already, and reads a JPEG of printers' inks.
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

// As print and layout programs write them: CMYK, or its YCCK encoding, with the Adobe marker and
// a colour profile.
void SaveCmykJpeg(const Picture& picture, J_COLOR_SPACE encoding, const fs::path& path) {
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
  codec.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&codec);
  jpeg_set_colorspace(&codec, encoding);
  jpeg_set_quality(&codec, 95, TRUE);
  jpeg_start_compress(&codec, TRUE);
  // The start of a profile of inks, which would give an RGB picture the wrong colours.
  constexpr char kProfile[] = "ICC_PROFILE\0\1\1CMYK";
  jpeg_write_marker(&codec, JPEG_APP0 + 2, reinterpret_cast<const JOCTET*>(kProfile),
                    sizeof kProfile);
  std::vector<JSAMPLE> inks = InvertedInks(picture);
  for (int y = 0; y < picture.height; ++y) {
    JSAMPROW row = &inks[static_cast<size_t>(y) * picture.width * 4];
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
    SaveCmykJpeg(portrait, encoding, folder_ / (name + ".jpg"));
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

}  // namespace
}  // namespace mirel::support
