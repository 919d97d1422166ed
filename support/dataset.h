// The labelled photographs. They are not part of the project: their folder is ../shared/faces
// beside it, or where the MIREL_FACES environment or CMake variable says. Its README defines the
// labels.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/canvas.h"
#include "support/picture.h"

namespace mirel::support {

// What a program exits with when the photographs are missing; CTest reports it as skipped.
inline constexpr int kExitSkipped = 77;

enum class Split { kTrain, kVal };
enum class Pose { kUnknown, kFrontal, kHalfProfile, kProfile };

struct AgeRange {
  int from;
  int to;
};

struct LabelledFace {
  std::string file;  // Relative to FacesFolder(), such as "studio/001-neutral.jpg".
  Split split;
  std::string person;
  bool ignored;  // A bystander or a doubtful spot: neither a positive nor a negative.
  Vec2 centre;
  double side;
  double roll;
  std::optional<double> yaw;
  Vec2 leftEye;
  Vec2 rightEye;
  Vec2 nose;
  Vec2 mouth;
  std::optional<AgeRange> age;
  char gender;  // 'f', 'm' or 0.
  bool markedByHand;
  std::vector<Vec2> points;  // 68, or none.

  bool IsIn(std::string_view folder) const { return file.starts_with(folder); }
  double EyeDistance() const { return Length(rightEye - leftEye); }
  Pose pose() const;

  // Whether a detector's box counts as finding this face.
  bool IsFoundBy(const Rect& box) const;

  // Whether a box that finds the face also fits it: its centre within 0.15 of the face's side of
  // the face's, its side within 1.3 times the face's either way.
  bool IsFittedBy(const Rect& box) const;

  // The labels of the picture that Warp makes with the same map.
  LabelledFace Transformed(const Similarity& map) const;
};

struct Background {
  std::string file;
  Split split;
};

std::filesystem::path FacesFolder();
bool HaveFaces();

// Why a program that needs the photographs cannot run without them, and what to do: where they go,
// and MIREL_FACES. One line, with its end.
std::string MissingFaces(std::string_view program);

// Every row of faces.tsv, read once; the rows of one picture are adjacent.
const std::vector<LabelledFace>& LabelledFaces();

// Every row of wild.tsv: everyday photographs from other sources, with no points, yaw, age or
// gender.
const std::vector<LabelledFace>& WildFaces();

// The faces, without the ignored ones, of one split in the files that start with `folder`
// (from wild.tsv for "wild/").
std::vector<LabelledFace> FacesIn(std::string_view folder, Split split);

std::vector<Background> Backgrounds();

inline Picture LoadPhotograph(const std::string& file) { return LoadPicture(FacesFolder() / file); }

// The public-domain portrait that Debian's python-matplotlib-data installs, 512 x 600.
Picture LoadSamplePortrait();

}  // namespace mirel::support
