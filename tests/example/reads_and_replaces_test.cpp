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

#include "run.h"
#include "support/picture.h"

namespace mirel::support {
namespace {

namespace fs = std::filesystem;

using ReadAndReplaced = ExampleFolder;

// What must survive when a file is replaced.
struct Owner {
  uid_t user;
  gid_t group;
  mode_t mode;
};

// The mask keeps the nine permission bits and drops the file type, so the mode compares directly
// with a value such as 0640.
Owner OwnerOf(const fs::path& path) {
  struct stat status = {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return {status.st_uid, status.st_gid, status.st_mode & 0777};
}

// A private picture stays private, whether it is beautified in place or replaced by another.
TEST_F(ReadAndReplaced, AReplacedFileKeepsItsModeAndOwner) {
  constexpr uid_t kNobody = 65534;
  // Files that the test creates belong to the effective user, so these ids describe them.
  const uid_t user = geteuid();
  const gid_t group = getegid();
  struct Case {
    std::string name;
    bool inPlace;
    Owner owner;
  };
  // The read-only case must succeed even though the file's mode lets nobody write to it.
  std::vector<Case> cases = {{"private.jpg", true, {user, group, 0600}},
                             {"shared.jpg", false, {user, group, 0640}},
                             {"read-only.png", false, {user, group, 0444}}};
  // Only the superuser may give a file to another.
  if (user == 0) cases.push_back({"theirs.jpg", true, {kNobody, kNobody, 0640}});
  for (const Case& file : cases) {
    const fs::path out = folder_ / file.name;
    // The existing file gets contents that fit its extension, by converting the portrait for a PNG
    // and copying it for a JPEG.
    if (fs::path(file.name).extension() == ".png") {
      SavePicture(LoadPicture(MIREL_SAMPLE_PORTRAIT), out);
    } else {
      fs::copy_file(MIREL_SAMPLE_PORTRAIT, out);
    }
    // Where the owner is the current user this changes nothing and needs no privilege; only the
    // last case needs the superuser.
    ASSERT_EQ(chown(out.c_str(), file.owner.user, file.owner.group), 0);
    ASSERT_EQ(chmod(out.c_str(), file.owner.mode), 0);
    const Bytes before = ReadBytes(out);

    const Outcome outcome = Beautify(file.inPlace ? out : fs::path(MIREL_SAMPLE_PORTRAIT), out);
    ASSERT_EQ(outcome.status, 0) << file.name << ": " << outcome.output;
    // Without this, a run that left the file untouched would pass the checks on mode and owner.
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
  // With a umask of 022 this expects 0644.
  EXPECT_EQ(OwnerOf(folder_ / "new.jpg").mode, 0666 & ~mask);
}

// The mean absolute difference over all three channels. Pictures of unequal size give 255, the
// most that 8-bit channels can differ, which fails the caller's limit and avoids indexing past the
// smaller one.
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
  // The RGB reference is saved as a JPEG too, so both sides of the comparison carry JPEG losses
  // and differ mainly in how their colours are stored.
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
    // Converting to inks and back is not exact, so the pictures need only be close: under 12 on
    // average per channel.
    EXPECT_LT(MeanDifference(result, expected), 12) << name;

    // Written again as a JPEG, where a profile's marker name stands in plain bytes that a search
    // can find.
    ASSERT_EQ(Beautify(folder_ / (name + ".jpg"), folder_ / (name + "-out.jpg")).status, 0);
    const Bytes written = ReadBytes(folder_ / (name + "-out.jpg"));
    const std::string_view profile = "ICC_PROFILE";
    // A profile for four inks would misdescribe the three-channel output, so the name must not
    // occur anywhere in the file.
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
  // The size named is that of the whole portrait, since a cut leaves the header intact.
  const std::string refused = "its header says 512 x 600 pixels, more than its data holds";
  for (const fs::path& whole : {fs::path(MIREL_SAMPLE_PORTRAIT), folder_ / "progressive.jpg"}) {
    const Bytes file = ReadBytes(whole);
    const Outcome outcome = Beautify(whole, folder_ / "whole.png");
    ASSERT_EQ(outcome.status, 0) << whole << ": " << outcome.output;
    // Both files must end in the end marker, so that taking off two bytes removes it and no
    // picture data.
    ASSERT_EQ(Bytes(file.end() - 2, file.end()), (Bytes{0xff, 0xd9}));

    struct Cut {
      std::string name;
      size_t length;
      bool read;
    };
    std::vector<Cut> cuts = {{"unended.jpg", file.size() - 2, true},
                             {"three-fifths.jpg", file.size() * 3 / 5, false}};
    const Bytes scanStart = {0xff, 0xda};
    // Finds where the last scan starts. Inside compressed data a 0xff byte is followed by a zero
    // or a restart marker, so this pair does not turn up there by chance.
    const auto lastScan =
        std::find_end(file.begin(), file.end(), scanStart.begin(), scanStart.end());
    // The scans before this point are complete and can already give a rough picture of every row,
    // yet the file must still be refused.
    if (whole.filename() == "progressive.jpg") {
      cuts.push_back({"before-last-scan.jpg", static_cast<size_t>(lastScan - file.begin()), false});
    }
    for (const Cut& cut : cuts) {
      const std::string what = whole.filename().string() + ", " + cut.name;
      WriteBytes(folder_ / cut.name, Bytes(file.begin(), file.begin() + cut.length));
      const Outcome read = Beautify(folder_ / cut.name, folder_ / "cut.png");
      if (cut.read) {
        ASSERT_EQ(read.status, 0) << what << ": " << read.output;
        // Only the marker is gone, so the pixels must be identical to those from the whole file,
        // not merely close.
        EXPECT_EQ(LoadPicture(folder_ / "cut.png"), LoadPicture(folder_ / "whole.png")) << what;
      } else {
        EXPECT_EQ(read.status, 1) << what << ": " << read.output;
        EXPECT_NE(read.output.find(refused), std::string::npos) << what << ": " << read.output;
        EXPECT_FALSE(fs::exists(folder_ / "cut.png")) << what;
      }
      // Clears the output so that the next cut's check for its absence does not see this one's.
      // Removing a file that is not there is no error.
      fs::remove(folder_ / "cut.png");
    }
  }
}

}  // namespace
}  // namespace mirel::support
