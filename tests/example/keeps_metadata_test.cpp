// What examples/beautify keeps of a photograph's metadata, read back with exiftool, how it refuses
// an output that it cannot write, and the settings that it takes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "run.h"
#include "support/picture.h"

namespace mirel::support {
namespace {

namespace fs = std::filesystem;

// Writes the low byte first: 0x112 in 2 bytes becomes 12 01. The shift is by 8 * i, so length may
// be at most 4.
void AppendLittle(Bytes& bytes, uint32_t value, int length) {
  for (int i = 0; i < length; ++i) bytes.push_back(static_cast<uint8_t>(value >> 8 * i));
}

// Writes four bytes with the highest first, the order of a PNG chunk's length and checksum.
void AppendBig(Bytes& bytes, uint32_t value) {
  for (int i = 3; i >= 0; --i) bytes.push_back(static_cast<uint8_t>(value >> 8 * i));
}

// A little-endian EXIF block: the header, a first directory with the orientation and a link to
// the second, which gives the thumbnail's place; then 16 bytes of thumbnail.
struct Exif {
  // 18: past the 8-byte header, the 2-byte entry count, and the tag, type and count that fill the
  // first 8 bytes of the entry.
  static constexpr size_t kOrientation = 8 + 2 + 8;
  // 22: directly after the only 12-byte entry of the first directory.
  static constexpr size_t kLink = 8 + 2 + 12;
  // 56: after the link come the second directory's entry count, its two 12-byte entries and its
  // own closing link. With the 16 bytes of thumbnail the block is 72 bytes long.
  static constexpr size_t kThumbnail = kLink + 4 + 2 + 24 + 4;
  static constexpr int kThumbnailBytes = 16;

  // Thumbnail start and length are written as given, without a check against the block, so that
  // tests can make false claims. Both count from the start of the block, as do the links.
  static Bytes Make(uint32_t orientation, uint32_t thumbnailStart, uint32_t thumbnailLength) {
    Bytes exif = {'I', 'I', 42, 0};
    // The first directory starts right after the 8-byte header.
    AppendLittle(exif, 8, 4);
    AppendLittle(exif, 1, 2);
    AppendEntry(exif, 0x112, 3, orientation);
    // The second directory follows the link itself, at 22 + 4 = 26.
    AppendLittle(exif, kLink + 4, 4);
    AppendLittle(exif, 2, 2);
    AppendEntry(exif, 0x201, 4, thumbnailStart);
    AppendEntry(exif, 0x202, 4, thumbnailLength);
    // A link of 0 ends the chain of directories.
    AppendLittle(exif, 0, 4);
    exif.insert(exif.end(), kThumbnailBytes, 0xab);
    return exif;
  }

  // Tag, type, a count of 1 and the value.
  static void AppendEntry(Bytes& exif, uint32_t tag, uint32_t type, uint32_t value) {
    AppendLittle(exif, tag, 2);
    AppendLittle(exif, type, 2);
    AppendLittle(exif, 1, 4);
    // The value field takes four bytes whatever the type. A 16-bit orientation sits in the first
    // two, which is why tests patch kOrientation and the byte after it.
    AppendLittle(exif, value, 4);
  }
};

// The length is given because a string_view made from the literal alone would end at the first
// zero byte.
constexpr std::string_view kExifSignature{"Exif\0\0", 6};

// The JPEG with an APP1 marker of the EXIF block after its start.
Bytes WithExif(const Bytes& jpeg, const Bytes& exif) {
  // A marker's length counts its own two bytes but not the two of the marker. A 72-byte block
  // gives 2 + 6 + 72 = 80, written as 00 50.
  const size_t length = 2 + kExifSignature.size() + exif.size();
  Bytes bytes(jpeg.begin(), jpeg.begin() + 2);
  for (const size_t byte : {size_t{0xff}, size_t{0xe1}, length >> 8, length & 0xff}) {
    bytes.push_back(static_cast<uint8_t>(byte));
  }
  for (const char letter : kExifSignature) bytes.push_back(letter);
  bytes.insert(bytes.end(), exif.begin(), exif.end());
  bytes.insert(bytes.end(), jpeg.begin() + 2, jpeg.end());
  return bytes;
}

// The EXIF block of a JPEG's first APP1 marker that has one.
Bytes ExifOf(const Bytes& jpeg) {
  // Starts after the two-byte start marker and steps from marker to marker. It stops at 0xda, the
  // start of a scan, since the compressed data after it has no lengths to step by.
  for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xff && jpeg[at + 1] != 0xda;) {
    const size_t length = jpeg[at + 2] << 8 | jpeg[at + 3];
    const auto data = jpeg.begin() + at + 4;
    if (jpeg[at + 1] == 0xe1 && std::equal(kExifSignature.begin(), kExifSignature.end(), data)) {
      // The segment's data is length - 2 bytes long, because the length includes itself. Other
      // APP1 markers, such as one for XMP, lack the signature and are stepped over.
      return Bytes(data + kExifSignature.size(), data + length - 2);
    }
    at += 2 + length;
  }
  // Without an EXIF block the result is empty, which no block made by Exif::Make equals.
  return {};
}

// Type and data only; the checksum is left out. Equality and printing let EXPECT_EQ compare lists
// of chunks and report a difference by type and size instead of dumping the bytes.
struct Chunk {
  std::string type;
  Bytes data;
  friend bool operator==(const Chunk&, const Chunk&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Chunk& chunk) {
    return out << chunk.type << " of " << chunk.data.size() << " bytes";
  }
};

// Lays out length, type, data and checksum. With whole false, one bit of the checksum is flipped,
// so the chunk keeps its shape but no longer passes its check.
Bytes ChunkBytes(const Chunk& chunk, bool whole = true) {
  Bytes bytes;
  AppendBig(bytes, chunk.data.size());
  bytes.insert(bytes.end(), chunk.type.begin(), chunk.type.end());
  bytes.insert(bytes.end(), chunk.data.begin(), chunk.data.end());
  // The checksum covers type and data but not the length, hence the start at byte 4. It is
  // computed before AppendBig adds to the vector.
  AppendBig(bytes, crc32(0, &bytes[4], bytes.size() - 4) ^ (whole ? 0 : 1));
  return bytes;
}

// Skips the 8-byte signature, then steps by 12 bytes of length, type and checksum plus the data. A
// chunk without data takes exactly 12 bytes, so the last one still passes the bound. Checksums are
// not compared.
std::vector<Chunk> ChunksOf(const Bytes& png) {
  std::vector<Chunk> chunks;
  for (size_t at = 8; at + 12 <= png.size();) {
    const size_t length = png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    const auto type = png.begin() + at + 4;
    chunks.push_back({std::string(type, type + 4), Bytes(type + 4, type + 4 + length)});
    at += 12 + length;
  }
  return chunks;
}

// The arguments reach the shell as they are, so callers quote them; only the file is quoted here.
// Without -overwrite_original exiftool would leave a backup beside the file, which the folder
// listings would show. A failed ASSERT returns from this helper, not from the test that called it.
void RunExifTool(const std::string& arguments, const fs::path& file) {
  const Outcome outcome =
      RunCommand("exiftool -q -overwrite_original " + arguments + " " + Quoted(file));
  ASSERT_EQ(outcome.status, 0) << outcome.output;
}

// One line a tag, "[group] name: value" with values as numbers, but for the groups that describe
// the file rather than the picture. A JPEG's comment, which exiftool counts among them, stays.
std::vector<std::string> Tags(const fs::path& file) {
  // The -a option keeps tags that occur more than once, which exiftool would otherwise drop from
  // the listing.
  const Outcome outcome = RunCommand("exiftool -a -G1 -s -n " + Quoted(file));
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  std::vector<std::string> tags;
  std::istringstream lines(outcome.output);
  for (std::string line; std::getline(lines, line);) {
    // The match relies on exiftool's column spacing, and the space after the name keeps out longer
    // names that begin with it.
    const bool comment = line.starts_with("[File]          Comment ");
    const bool aboutTheFile = line.starts_with("[ExifTool]") || line.starts_with("[System]") ||
                              (line.starts_with("[File]") && !comment) ||
                              line.starts_with("[Composite]");
    if (!aboutTheFile) tags.push_back(line);
  }
  return tags;
}

// Returns the profile's raw bytes, so that tests compare it byte for byte with what MakeProfile
// built.
std::string Profile(const fs::path& file) {
  return RunCommand("exiftool -b -ICC_Profile " + Quoted(file)).output;
}

// Highest byte first, as numbers stand in an ICC profile; the opposite of AppendLittle.
void Append(std::string& bytes, uint32_t value, int length = 4) {
  for (int i = length - 1; i >= 0; --i) bytes.push_back(static_cast<char>(value >> 8 * i));
}

// A small display profile: a header, a description, a copyright and a white point.
std::string MakeProfile() {
  const std::string description = "Test RGB";
  std::string describe = "desc";
  Append(describe, 0);
  // The count includes the closing zero, so 9 for these 8 letters, and the append below copies
  // that zero too.
  Append(describe, description.size() + 1);
  describe.append(description.c_str(), description.size() + 1);
  describe.append(4 + 4 + 2 + 1 + 67, '\0');  // No Unicode or ScriptCode description.
  std::string copyright = "text";
  Append(copyright, 0);
  const std::string notice = "No copyright, use freely";
  copyright.append(notice.c_str(), notice.size() + 1);
  std::string whitePoint = "XYZ ";
  Append(whitePoint, 0);
  // Fixed-point numbers with 16 bits of fraction: 0x10000 is 1.0 and 0xf351 about 0.9505.
  for (const uint32_t value : {0xf351u, 0x10000u, 0x116ccu}) Append(whitePoint, value);

  const std::vector<std::pair<std::string, std::string>> tags = {
      {"desc", describe}, {"cprt", copyright}, {"wtpt", whitePoint}};
  std::string table;
  std::string data;
  // Tag data begins after the 128-byte header, the 4-byte tag count and 12 bytes of table for each
  // tag: 128 + 4 + 36 = 168.
  const size_t start = 128 + 4 + 12 * tags.size();
  for (const auto& [signature, tag] : tags) {
    table += signature;
    // The offset counts from the start of the profile and must be taken before the tag is added to
    // data.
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
  // A constant date makes every call return the same bytes, which the comparisons with Profile
  // depend on.
  for (const uint32_t part : {2024u, 1u, 2u, 3u, 4u, 5u}) Append(header, part, 2);
  header += "acsp";
  // The header is 40 bytes long here, so this adds 28 zeros and reaches byte 68, where the
  // illuminant belongs.
  header.append(64 - header.size() + 4, '\0');  // Platform to rendering intent.
  for (const uint32_t value : {0xf6d6u, 0x10000u, 0xd32du}) Append(header, value);
  header.resize(128, '\0');
  Append(header, tags.size());
  return header + table + data;
}

// Puts the test profile into the folder before each test, so test.icc appears in every listing
// that Files gives here.
class BeautifyExample : public ExampleFolder {
 protected:
  void SetUp() override {
    ExampleFolder::SetUp();
    std::ofstream(folder_ / "test.icc", std::ios::binary) << MakeProfile();
  }
};

constexpr const char* kExifAndXmp =
    "-Make=Maker -Model='Model 1' -Artist='Ann Example' -DateTimeOriginal='2024:05:06 07:08:09' "
    "-GPSLatitude=51.5 -GPSLatitudeRef=N -GPSLongitude=0.12 -GPSLongitudeRef=W "
    "-XMP-dc:Creator='Ann Example' -XMP-dc:Title='A test' -XMP-xmp:Rating=4";

TEST_F(BeautifyExample, KeepsTheMarkersOfAJpegButItsOrientationAndThumbnail) {
  const fs::path in = folder_ / "in.jpg";
  const fs::path out = folder_ / "out.jpg";
  SavePicture(Picture(32, 24, {200, 100, 50}), folder_ / "thumbnail.jpg");
  // A copy, since exiftool changes its file in place and the sample is shared by the tests.
  fs::copy_file(MIREL_SAMPLE_PORTRAIT, in);
  // The # makes exiftool take 6 as a number rather than a description. "<=" reads a tag's value
  // from a file, and the quotes keep the shell from treating it as a redirection.
  RunExifTool(std::string(kExifAndXmp) +
                  " -Orientation#=6 '-ICC_Profile<=" + (folder_ / "test.icc").string() +
                  "' '-ThumbnailImage<=" + (folder_ / "thumbnail.jpg").string() + "'",
              in);
  const Outcome outcome = Beautify(in, out);
  ASSERT_EQ(outcome.status, 0) << outcome.output;
  // Shows that a face was found, so the tags are checked on a picture that went through the whole
  // process.
  EXPECT_NE(outcome.output.find("face 1:"), std::string::npos) << outcome.output;

  // What the output should say: orientation 1 and no thumbnail, with all else as it was.
  std::vector<std::string> expected;
  // Starts from the input's own tags, dropping IFD1, the directory of the thumbnail, and replacing
  // the last character of the orientation line, so that "6" becomes "1".
  for (const std::string& tag : Tags(in)) {
    if (tag.starts_with("[IFD1]")) continue;
    expected.push_back(
        tag.find("Orientation") == std::string::npos ? tag : tag.substr(0, tag.size() - 1) + "1");
  }
  // Checks that exiftool really wrote the input's tags. Otherwise the comparison below could pass
  // with a tag absent from both sides.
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
  // The exact listing also shows that no temporary file stays behind.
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
  // This input is given neither an orientation nor a thumbnail, so its tags must come back without
  // any adjustment.
  EXPECT_EQ(Tags(out), tags);
  EXPECT_EQ(Profile(out), MakeProfile());
}

// Builds the blocks by hand to reach values outside 1 to 8 and a thumbnail range that covers the
// header. The output's block is compared byte by byte, so it must keep its length and every offset
// in it.
TEST_F(BeautifyExample, SaysOrientationOneAndCutsTheThumbnailWithoutHarmingTheExif) {
  struct Case {
    uint32_t orientation;
    uint32_t thumbnailStart;
    uint32_t thumbnailLength;
  };
  constexpr uint32_t kWhole = Exif::kThumbnail + Exif::kThumbnailBytes;
  // Orientations that turn nothing, one that turns, and a thumbnail that claims the whole block.
  const Case cases[] = {{0, Exif::kThumbnail, Exif::kThumbnailBytes},
                        {9, Exif::kThumbnail, Exif::kThumbnailBytes},
                        {65535, Exif::kThumbnail, Exif::kThumbnailBytes},
                        {6, Exif::kThumbnail, Exif::kThumbnailBytes},
                        {1, 0, kWhole}};
  SavePicture(Picture(64, 48, {90, 120, 150}), folder_ / "plain.jpg");
  for (const Case& input : cases) {
    const Bytes exif = Exif::Make(input.orientation, input.thumbnailStart, input.thumbnailLength);
    WriteBytes(folder_ / "in.jpg", WithExif(ReadBytes(folder_ / "plain.jpg"), exif));
    const Outcome outcome = Beautify(folder_ / "in.jpg", folder_ / "out.jpg");
    ASSERT_EQ(outcome.status, 0) << outcome.output;

    Bytes expected = exif;
    // The orientation is little-endian, so 1 is stored as 01 00; both bytes are set because 65535
    // fills both.
    expected[Exif::kOrientation] = 1;
    expected[Exif::kOrientation + 1] = 0;
    // A link of 0 cuts off the second directory, whose own bytes stay where they are.
    std::fill_n(expected.begin() + Exif::kLink, 4, 0);
    // A real thumbnail is blanked. The one said to start at 0 and run for 72 bytes covers the
    // header and directories, so blanking it would destroy the block, and its bytes must stay.
    if (input.thumbnailStart != 0) std::fill_n(expected.end() - Exif::kThumbnailBytes, 16, 0);
    EXPECT_EQ(ExifOf(ReadBytes(folder_ / "out.jpg")), expected) << input.orientation;
  }
}

TEST_F(BeautifyExample, KeepsOneExifChunkOfAPngAndNoDamagedChunk) {
  SavePicture(Picture(64, 48, {90, 120, 150}), folder_ / "plain.png");
  const Bytes plain = ReadBytes(folder_ / "plain.png");
  // With a thumbnail length of 0 there is nothing to blank, and the orientation is already 1, so
  // only the link should change in this chunk.
  const Chunk first = {"eXIf", Exif::Make(1, Exif::kThumbnail, 0)};
  const Chunk second = {"eXIf", Exif::Make(3, Exif::kThumbnail, 0)};
  const Chunk text = {"tEXt", {'T', 'i', 't', 'l', 'e', 0, 'k', 'e', 'p', 't'}};
  const Chunk damaged = {"tEXt", {'N', 'o', 't', 'e', 0, 'l', 'o', 's', 't'}};
  // The 8-byte signature and the header chunk, which is 12 + 13 = 25 bytes; that chunk has to stay
  // first.
  constexpr size_t kAfterHeader = 8 + 25;
  Bytes in(plain.begin(), plain.begin() + kAfterHeader);
  // A damaged eXIf chunk comes first, so that taking the first one without looking at its checksum
  // would pick the wrong orientation.
  for (const auto& [chunk, whole] :
       {std::pair{second, false}, {first, true}, {second, true}, {text, true}, {damaged, false}}) {
    const Bytes bytes = ChunkBytes(chunk, whole);
    in.insert(in.end(), bytes.begin(), bytes.end());
  }
  in.insert(in.end(), plain.begin() + kAfterHeader, plain.end());
  WriteBytes(folder_ / "in.png", in);

  const Outcome outcome = Beautify(folder_ / "in.png", folder_ / "out.png");
  ASSERT_EQ(outcome.status, 0) << outcome.output;
  std::vector<Chunk> kept;
  for (const Chunk& chunk : ChunksOf(ReadBytes(folder_ / "out.png"))) {
    if (chunk.type == "eXIf" || chunk.type == "tEXt") kept.push_back(chunk);
  }
  // The first whole eXIf chunk leaves the picture as it is, so the second one's turn is not made;
  // its link to the thumbnail's directory is cut.
  Chunk upright = first;
  std::fill_n(upright.data.begin() + Exif::kLink, 4, 0);
  EXPECT_EQ(kept, (std::vector<Chunk>{upright, text}));
  EXPECT_EQ(LoadPicture(folder_ / "out.png").width, 64);
}

TEST_F(BeautifyExample, RefusesAnOutputThatItCannotWriteBeforeAnyWork) {
  fs::create_directory(folder_ / "folder.png");
  // A folder that does not exist, a folder in the file's place, and a path that leads through a
  // plain file.
  for (const fs::path& out : {folder_ / "missing" / "out.png", folder_ / "folder.png",
                              folder_ / "test.icc" / "out.jpg"}) {
    const Outcome outcome = Beautify(MIREL_SAMPLE_PORTRAIT, out);
    EXPECT_EQ(outcome.status, 1) << out;
    EXPECT_TRUE(outcome.output.starts_with("beautify: cannot write " + out.string() + ": "))
        << outcome.output;
    // No line about a face means that the run stopped before it reported any.
    EXPECT_EQ(outcome.output.find("face"), std::string::npos) << outcome.output;
  }
  // Nor does a failure afterwards leave a file behind.
  const Outcome outcome = Beautify(folder_ / "test.icc", folder_ / "out.png");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(outcome.output.starts_with("beautify: cannot read ")) << outcome.output;
  EXPECT_EQ(Files(), (std::vector<std::string>{"folder.png", "test.icc"}));
}

// A type of 0, which a recommendation may give and the library draws as 1, can be given back.
TEST_F(BeautifyExample, TakesTheTypesThatItReports) {
  const fs::path out = folder_ / "out.jpg";
  Outcome outcome = RunBeautify({"--set", "eyeshadowLevel=180", "--set", "eyeshadowType=0",
                                 MIREL_SAMPLE_PORTRAIT, out.string()});
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  // The type is reported as the 0 that was given, not as the 1 that is drawn.
  EXPECT_NE(outcome.output.find("eyeshadowLevel=180 eyeshadowType=0"), std::string::npos)
      << outcome.output;
  // 5 is the first value above the range, and must be refused with a message that names the range.
  outcome = RunBeautify({"--set", "eyeshadowType=5", MIREL_SAMPLE_PORTRAIT, out.string()});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.output.find("eyeshadowType takes 0..4 (0 draws 1)"), std::string::npos)
      << outcome.output;
}

}  // namespace
}  // namespace mirel::support
