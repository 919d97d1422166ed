/*
 * Loads tab-separated tables of labelled faces and backgrounds into structs, and judges detector
 * boxes against those labels. ReadTable drops a table's first line and hands the others, each
 * wrapped in a Row, to a parse function. A Row is a cursor: reading a field uses it up, so the
 * order of the reads is the order of the columns. LabelledFaces and WildFaces keep their tables
 * once read, while FacesIn and Backgrounds read the file afresh at each call.
 */
#include "support/dataset.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace mirel::support {
namespace {

// Hands out the fields of a tab-separated line in turn.
class Row {
 public:
  // The view does not own the line, so a Row must not outlive the string it was made from.
  explicit Row(std::string_view line) : rest_(line) {}

  std::string Text() {
    const size_t end = std::min(rest_.find('\t'), rest_.size());
    std::string field(rest_.substr(0, end));
    // At the last field this leaves nothing, and later reads give empty strings: a short line
    // reads as one whose last columns are empty.
    rest_.remove_prefix(std::min(end + 1, rest_.size()));
    return field;
  }

  std::optional<double> MaybeNumber() {
    const std::string field = Text();
    return field.empty() ? std::nullopt : std::optional(std::stod(field));
  }

  double Number() { return MaybeNumber().value_or(0); }
  Vec2 Position() { return {Number(), Number()}; }
  Split SplitName() { return Text() == "val" ? Split::kVal : Split::kTrain; }

  std::optional<AgeRange> Ages() {
    const std::string field = Text();
    if (field.empty()) return std::nullopt;
    // std::stoi stops at the dash, so "25-32" gives 25 and 32. Without a dash, npos + 1 wraps to 0
    // and "25" gives 25 to 25.
    return AgeRange{std::stoi(field), std::stoi(field.substr(field.find('-') + 1))};
  }

  std::vector<Vec2> Positions() {
    const std::string field = Text();
    std::vector<Vec2> positions;
    for (char* next = const_cast<char*>(field.c_str()); *next != '\0';) {
      const char* start = next;
      // Braces evaluate from left to right, so x is read before y; strtod moves `next` past each
      // number.
      positions.push_back({std::strtod(next, &next), std::strtod(next, &next)});
      // No progress means text that is not a number; without this check the loop would never end.
      if (next == start) throw std::runtime_error("bad points: " + field);
    }
    return positions;
  }

 private:
  std::string_view rest_;
};

template <typename Parse>
auto ReadTable(const char* name, Parse parse) {
  std::ifstream file(FacesFolder() / name);
  std::string line;
  if (!std::getline(file, line)) {
    throw std::runtime_error("cannot read " + (FacesFolder() / name).string() +
                             ": put the labelled photographs there, or set MIREL_FACES to the "
                             "folder that holds them");
  }
  // `line` is overwritten by the next row, so whatever `parse` returns must own its text.
  std::vector<decltype(parse(Row(line)))> rows;
  while (std::getline(file, line)) rows.push_back(parse(Row(line)));
  return rows;
}

LabelledFace ParseFace(Row row) {
  // The initialisers run in the order written, so moving one shifts the columns that all later
  // ones read. An empty gender field gives 0, the terminator of the empty string.
  return {.file = row.Text(),
          .split = row.SplitName(),
          .person = row.Text(),
          .ignored = row.Text() == "ignore",
          .centre = row.Position(),
          .side = row.Number(),
          .roll = row.Number(),
          .yaw = row.MaybeNumber(),
          .leftEye = row.Position(),
          .rightEye = row.Position(),
          .nose = row.Position(),
          .mouth = row.Position(),
          .age = row.Ages(),
          .gender = row.Text()[0],
          .markedByHand = row.Text() == "hand",
          .points = row.Positions()};
}

}  // namespace

Pose LabelledFace::pose() const {
  if (!yaw) return Pose::kUnknown;
  // The sign, which tells the side, is ignored: -30 is a half profile, and 58 is already a
  // profile.
  if (std::abs(*yaw) < 25) return Pose::kFrontal;
  return std::abs(*yaw) < 58 ? Pose::kHalfProfile : Pose::kProfile;
}

bool LabelledFace::IsFoundBy(const Rect& box) const {
  // Pixel centres lie at whole coordinates, so a box at x = 10 with width 4 covers 10 to 13 and
  // has its middle at 11.5.
  const Vec2 middle = {box.x + (box.width - 1) / 2.0, box.y + (box.height - 1) / 2.0};
  const int longer = std::max(box.width, box.height);
  return Length(middle - centre) <= 0.35 * side && longer >= 0.55 * side && longer <= 2 * side;
}

bool LabelledFace::IsFittedBy(const Rect& box) const {
  constexpr double kMostShift = 0.15;
  constexpr double kMostScale = 1.3;
  const Vec2 middle = {box.x + (box.width - 1) / 2.0, box.y + (box.height - 1) / 2.0};
  return Length(middle - centre) <= kMostShift * side && box.width >= side / kMostScale &&
         box.width <= side * kMostScale;
}

LabelledFace LabelledFace::Transformed(const Similarity& map) const {
  LabelledFace moved = *this;
  for (Vec2* point : {&moved.centre, &moved.leftEye, &moved.rightEye, &moved.nose, &moved.mouth}) {
    *point = map(*point);
  }
  for (Vec2& point : moved.points) point = map(point);
  moved.side *= map.scale;
  // Brings the sum back to -180 to 180: 170 turned by 30 gives -160.
  moved.roll = std::remainder(roll + map.degrees, 360);
  return moved;
}

std::filesystem::path FacesFolder() {
  const char* folder = std::getenv("MIREL_FACES");
  return folder != nullptr ? folder : MIREL_FACES;
}

bool HaveFaces() { return std::filesystem::exists(FacesFolder() / "faces.tsv"); }

std::string MissingFaces(std::string_view program) {
  const char* named = std::getenv("MIREL_FACES");
  const std::string folder = FacesFolder().lexically_normal().string();
  return std::string(program) + " needs the labelled photographs, and " + folder + ", " +
         (named != nullptr ? "which MIREL_FACES names" : "the folder beside the project") +
         ", has no faces.tsv: put them there, or set MIREL_FACES to the folder that holds them\n";
}

const std::vector<LabelledFace>& LabelledFaces() {
  // Read at the first call; if that throws, the next call tries again.
  static const std::vector<LabelledFace> faces = ReadTable("faces.tsv", ParseFace);
  return faces;
}

const std::vector<LabelledFace>& WildFaces() {
  static const std::vector<LabelledFace> faces = ReadTable("wild.tsv", ParseFace);
  return faces;
}

std::vector<LabelledFace> FacesIn(std::string_view folder, Split split) {
  // Only the folder's rows are parsed: a test that wants a few faces starts quickly.
  std::vector<LabelledFace> faces;
  const char* table = folder.starts_with("wild/") ? "wild.tsv" : "faces.tsv";
  // The folder test reads from a copy of the row, so that ParseFace still starts at the first
  // column.
  for (auto& face : ReadTable(table, [&](Row row) {
         return Row(row).Text().starts_with(folder) ? std::optional(ParseFace(row)) : std::nullopt;
       })) {
    if (face && face->split == split && !face->ignored) faces.push_back(std::move(*face));
  }
  return faces;
}

std::vector<Background> Backgrounds() {
  return ReadTable("backgrounds.tsv", [](Row row) {
    return Background{row.Text(), row.SplitName()};
  });
}

Picture LoadSamplePortrait() {
  return LoadPicture("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg");
}

}  // namespace mirel::support
