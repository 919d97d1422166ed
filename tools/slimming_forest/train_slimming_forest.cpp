// Trains the forest whose vote raises the recommended face slimming, and writes it as C++ source.
//
// The label is "the lower face is wide for its eye distance": the mean width of the labelled
// outline at three heights round the mouth, over the distance between the labelled eyes, exceeds a
// limit. The limit is a choice, not a fact about faces: it is searched for so that a quarter of the
// frontal adults of the train split pass the vote.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "engine/faces.h"
#include "support/portrait.h"
#include "support/table_writer.h"
#include "tools/slimming_forest/tree.h"

namespace mirel::tools {
namespace {

using support::LabelledFace;
using support::Random;
using support::Vec2;

constexpr double kPassingShare = 0.25;
constexpr int kLeavesPerTree = 136;
constexpr int kSightingsPerFace = 8;

struct MeasuredFace {
  double width;
  std::vector<SlimmingFeatures> sightings;
};

using Trees = std::array<std::vector<DecisionTreeNode>, std::tuple_size_v<SlimmingForest>>;

double LowerFaceWidth(const LabelledFace& face) {
  constexpr std::pair<int, int> kAcross[] = {{49, 59}, {50, 58}, {51, 57}};
  double sum = 0;
  for (const auto& [right, left] : kAcross) sum += Length(face.points[right] - face.points[left]);
  return sum / std::size(kAcross) / face.EyeDistance();
}

// The face at a random size and roll, with eyes and points as rough as the library finds them.
SlimmingFeatures Sight(const LabelledFace& labelled, Random& random) {
  constexpr int kCanvas = 2000;
  constexpr double kEyeError = 0.02;  // In eye distances.
  constexpr double kPointError = 0.01;
  const double eyeDistance = random.LogUniform(50, 300);
  LabelledFace face = labelled.Transformed({labelled.centre, Vec2{kCanvas, kCanvas} * 0.5,
                                            eyeDistance / labelled.EyeDistance(), random.Noise(8)});
  for (Vec2* eye : {&face.leftEye, &face.rightEye}) {
    *eye = *eye + random.Offset(kEyeError * eyeDistance);
  }
  std::vector<Point> points;
  for (const Vec2 point : face.points) {
    points.push_back(Round(point + random.Offset(kPointError * eyeDistance)));
  }

  BeautifierFace built =
      BuildBeautifierFace(DetectedFace(face, 1, kCanvas, kCanvas), {kCanvas, kCanvas});
  built.points = points.data();
  built.pointCount = static_cast<int>(points.size());
  return MeasureSlimmingFeatures(built).value();
}

// The portraits that come without an age all show grown-ups.
std::vector<MeasuredFace> FrontalAdults(support::Split split, Random random) {
  std::vector<MeasuredFace> faces;
  for (const LabelledFace& face : FacesIn("", split)) {
    const bool adult =
        face.age ? face.age->from >= 18 && face.age->from < 60 : face.IsIn("portraits");
    if (!adult || face.points.empty() || face.pose() != support::Pose::kFrontal) continue;
    MeasuredFace& measured = faces.emplace_back(MeasuredFace{LowerFaceWidth(face)});
    for (int i = 0; i < kSightingsPerFace; ++i) measured.sightings.push_back(Sight(face, random));
  }
  return faces;
}

// Each tree sees a bootstrap sample of the faces.
Trees GrowForest(std::span<const MeasuredFace> faces, double limit, uint32_t seed) {
  Trees trees;
#pragma omp parallel for
  for (size_t tree = 0; tree < trees.size(); ++tree) {
    Random random(seed, tree);
    std::vector<Example> examples;
    for (size_t i = 0; i < faces.size(); ++i) {
      const MeasuredFace& face = faces[random.Below(faces.size())];
      for (const auto& features : face.sightings)
        examples.push_back({features, face.width > limit});
    }
    trees[tree] = GrowTree(std::move(examples), kLeavesPerTree, random);
  }
  return trees;
}

// Prints how the vote goes, and returns the share that passes.
double Poll(const char* title, const Trees& trees, std::span<const MeasuredFace> faces,
            double limit) {
  SlimmingForest forest;
  std::ranges::copy(trees, forest.begin());
  double passing = 0;
  double passingWide = 0;
  for (const MeasuredFace& face : faces) {
    for (const SlimmingFeatures& features : face.sightings) {
      if (!PassesSlimmingVote(features, forest)) continue;
      ++passing;
      passingWide += face.width > limit;
    }
  }
  const double share = passing / (faces.size() * kSightingsPerFace);
  std::printf("%s, %zu faces, limit %.3f: %.1f%% pass, of which %.1f%% are above the limit\n",
              title, faces.size(), limit, 100 * share, 100 * passingWide / std::max(passing, 1.0));
  return share;
}

void WriteForest(const Trees& trees, const std::string& path) {
  support::TableWriter out(
      path,
      "train_slimming_forest --output src/beautifier/recommendation/slimming_forest_data.cpp");
  out << "#include \"beautifier/recommendation/slimming_vote.h\"\n\n"
      << "namespace mirel {\nnamespace {\n\n// index, feature, threshold, left, right, value\n";
  for (size_t tree = 0; tree < trees.size(); ++tree) {
    out << "constexpr DecisionTreeNode kTree" << tree << "[] = {";
    for (const DecisionTreeNode& node : trees[tree]) {
      out << (node.index % 2 == 0 ? "\n    {" : " {") << node.index << ", " << node.feature << ", "
          << node.threshold << ", " << node.left << ", " << node.right << ", " << node.value
          << "},";
    }
    out << "\n};\n\n";
  }
  out << "}  // namespace\n\nconstexpr SlimmingForest kSlimmingForest = {";
  for (size_t tree = 0; tree < trees.size(); ++tree) {
    out << (tree % 10 == 0 ? "\n    kTree" : " kTree") << tree << ",";
  }
  out << "\n};\n\n}  // namespace mirel\n";
}

void Run(const std::string& output, uint32_t seed) {
  constexpr int kBisections = 8;
  const auto faces = FrontalAdults(support::Split::kTrain, Random(seed, UINT32_MAX));
  double narrow = 1.5;
  double wide = 2.2;
  double limit = 0;
  Trees trees;
  for (int i = 0; i < kBisections; ++i) {
    limit = (narrow + wide) / 2;
    trees = GrowForest(faces, limit, seed);
    (Poll("train", trees, faces, limit) > kPassingShare ? narrow : wide) = limit;
  }
  Poll("val", trees, FrontalAdults(support::Split::kVal, Random(seed, UINT32_MAX)), limit);
  if (!output.empty()) WriteForest(trees, output);
}

}  // namespace
}  // namespace mirel::tools

int main(int argc, char** argv) {
  std::string output;
  uint32_t seed = 1;
  CLI::App app("Trains the face-slimming forest on the train split.");
  app.add_option("--output", output, "The source file to write");
  app.add_option("--seed", seed)->capture_default_str();
  CLI11_PARSE(app, argc, argv);
  try {
    mirel::tools::Run(output, seed);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
