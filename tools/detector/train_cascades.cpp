// Trains the detector's six face cascade pairs and its eye cascade, and writes them as C++
// source. From the top of the source tree, with seven threads, in about half an hour:
//
//   OMP_NUM_THREADS=7 train_cascades
//
// remakes src/detector/cascade/cascade_data.cpp; the file's first line names the command that
// made it.
//
// Positives are the labelled squares of the train split (portraits, everyday, crops), turned,
// scaled and mirrored, point-sampled at the scan's scales; negatives are mined again and again
// from the train backgrounds at every scale, turn and mirror and from the other parts of the
// train photographs, among the windows that the cascade trained so far still accepts.
#include <omp.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>

#include "detector/cascade/cascade.h"
#include "detector/cascade/classify_window.h"
#include "detector/cascade/integral_image.h"
#include "tools/detector/boost.h"
#include "tools/detector/cascade_tables.h"
#include "tools/detector/negative_mining.h"
#include "tools/detector/samples.h"

namespace mirel::tools {
namespace {

using support::LabelledFace;
using support::Pose;
using support::Random;
using support::Similarity;
using support::Vec2;

struct Options {
  std::string output = "src/detector/cascade/cascade_data.cpp";
  uint32_t seed = 1;
  int copies = 2;  // Positives of each face for each cascade.
  int negativePhotos = 2500;
  size_t eyePositives = 40000;
  std::string sheets;  // Where to draw some positives of each cascade.
  double dim = 0.25;   // Share of the windows taken from dim frames.
  double blur = 0.25;  // Share of the positives from small pictures that were enlarged.
  int candidates = 2000;
  bool quick = false;
  std::string only;  // Train this pair alone and write its part of the tables.
};

struct PairSpec {
  const char* name;
  int base;
  int id;
  double roll;  // Of the faces in the window, degrees clockwise.
  double rollJitter;
  Pose pose;
  double medianScore = 90;  // Of a training positive's window; profiles pass more non-faces.
};

// In the order of CascadePairIndex. The tilted cascades hold faces turned counter-clockwise:
// they run unmirrored at 330 and 315 degrees.
constexpr PairSpec kPairs[] = {
    {"SmallFrontal", 14, 7, 0, 14, Pose::kFrontal},
    {"Frontal", 22, 4, 0, 14, Pose::kFrontal},
    {"Tilt30", 22, 5, -30, 15, Pose::kFrontal},
    {"Tilt45", 22, 6, -45, 8, Pose::kFrontal},
    {"HalfProfile", 22, 9, 0, 12, Pose::kHalfProfile},
    {"Profile", 22, 13, 0, 12, Pose::kProfile, 30},
};

// The scales that a 320 x 240 frame scans.
const ScalePlan& FramePlan() {
  static const ScalePlan plan = BuildScalePlan(320, 240);
  return plan;
}

uint32_t NearestScale(const std::vector<uint32_t>& scales, int base, double size) {
  uint32_t best = scales.front();
  for (const uint32_t scale : scales)
    if (std::abs(((base * scale) >> 10) - size) < std::abs(((base * best) >> 10) - size))
      best = scale;
  return best;
}

// The labelled square of the face as a window of the scan: eyes near (6, 6) and (16, 6) of 22.
// `side` turns the face's own roll into `roll`; `mirror` flips it.
Sample FaceWindow(const support::Picture& picture, const LabelledFace& face, const PairSpec& pair,
                  bool mirror, const Options& options, Random& random) {
  const auto& scales = pair.base == 22 ? FramePlan().large : FramePlan().small;
  const int least = static_cast<int>((pair.base * scales.back()) >> 10);
  const int most = static_cast<int>((pair.base * scales.front()) >> 10);
  const double wanted = random.LogUniform(
      least, std::max<double>(least + 1, std::min<double>(most, 1.25 * face.side)));
  const uint32_t scale = NearestScale(scales, pair.base, wanted);
  const int size = (pair.base * static_cast<int>(scale)) >> 10;
  const double side = size * random.Uniform(0.92, 1.08);
  const double middle = 1 + (size - 1) / 2.0;
  const Vec2 shift = {random.Uniform(-0.04, 0.04) * face.side,
                      random.Uniform(-0.04, 0.04) * face.side};
  const double roll = pair.roll + random.Uniform(-pair.rollJitter, pair.rollJitter);
  // Picture -> window: mirrored, the roll of the mirrored face is minus the face's own.
  Similarity map{face.centre + shift,
                 {middle, middle},
                 side / face.side,
                 mirror ? -roll - face.roll : roll - face.roll};
  LumaImage patch;
  if (options.blur > 0 && random.Chance(options.blur)) {
    // A face of a small picture that was enlarged: drawn smaller, then point-sampled up.
    const double shrink = random.Uniform(0.35, 0.75);
    const int coarseSide = std::max(4, static_cast<int>(std::lround((size + 1) * shrink)));
    const Similarity smaller{map.from, map.to * shrink, map.scale * shrink, map.degrees};
    const LumaImage coarse = Resample(picture, smaller, coarseSide, coarseSide, true);
    const Similarity enlarge{{0, 0}, {0, 0}, (size + 1.0) / coarseSide, 0};
    patch = Resample(coarse, enlarge, size + 1, size + 1, false);
  } else {
    patch = Resample(picture, map, size + 1, size + 1, false);
  }
  uint32_t flatness = kBrightFlatness;
  if (options.dim > 0 && random.Chance(options.dim)) {
    Dim(patch, random.Uniform(0.3, 0.7));
    flatness = kDimFlatness;
  }
  if (mirror) {
    // Mirrored about the window's middle column, which keeps the corner column in place.
    for (int y = 0; y <= size; ++y)
      std::reverse(patch.pixels.begin() + y * (size + 1) + 1,
                   patch.pixels.begin() + (y + 1) * (size + 1));
  }
  return {scale, size, std::move(patch.pixels), flatness};
}

// The eye search's patch of a face: upright, 51 pixels wide, the band of 0.7 of the face's
// height centred 0.273 of it below its top, bilinear from the analysis copy.
struct EyePatch {
  LumaImage image;
  Vec2 eyes[2];
};
EyePatch MakeEyePatch(const LumaImage& analysis, const LabelledFace& face, Random& random) {
  constexpr int kWidth = 51;
  const double side = face.side * random.Uniform(0.9, 1.1);
  const Vec2 centre = face.centre + Vec2{random.Uniform(-0.05, 0.05) * face.side,
                                         random.Uniform(-0.05, 0.05) * face.side};
  const double top = centre.y - side / 2 + 0.273 * side - 0.35 * side;
  const int height = static_cast<int>(std::lround(0.7 * side * kWidth / side));
  const double factor = kWidth / side;
  const Similarity map{{centre.x - side / 2, top}, {0, 0}, factor, 0};
  EyePatch patch;
  patch.image = Resample(analysis, map, kWidth + (kWidth & 1), height + (height & 1), true);
  patch.eyes[0] = map(face.leftEye);
  patch.eyes[1] = map(face.rightEye);
  return patch;
}

// "0.25", "0" and the like.
std::string Decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

constexpr uint32_t kEyeScales[] = {1390, 1243, 1097, 1024};

struct Photos {
  std::map<std::string, std::vector<LabelledFace>> faces;       // Of the train split, by file.
  std::map<std::string, std::vector<LabelledFace>> bystanders;  // Ignored rows.
};

Photos TrainPhotos() {
  Photos photos;
  for (const LabelledFace& face : support::LabelledFaces()) {
    if (face.split != support::Split::kTrain) continue;
    if (!face.IsIn("portraits/") && !face.IsIn("everyday/") && !face.IsIn("crops/")) continue;
    (face.ignored ? photos.bystanders : photos.faces)[face.file].push_back(face);
  }
  return photos;
}

struct Material {
  std::vector<std::vector<Sample>> positives{std::size(kPairs)};
  std::vector<Sample> eyePositives;
  std::vector<NegativeImage> negatives;
  std::vector<NegativeImage> eyeNegatives;
};

// Whether the face belongs to the cascade, and, for the side views, whether to mirror it so that
// it looks the way the cascade's positive view does.
bool Takes(const PairSpec& pair, const LabelledFace& face, bool* mirror, Random& random) {
  if (face.pose() != pair.pose) return false;
  // Half profiles look to the picture's left, as the side pre-test takes the positive view;
  // its profile test tells the sides apart too seldom, so profiles look either way.
  *mirror = pair.pose == Pose::kHalfProfile ? *face.yaw > 0 : random.Chance(0.5);
  return true;
}

// Side views are rarer: more windows of each.
int Copies(const PairSpec& pair, const Options& options) {
  return pair.pose == Pose::kFrontal ? options.copies : 2 * options.copies;
}

Material Gather(const Options& options) {
  const Photos photos = TrainPhotos();
  std::vector<std::string> files;
  for (const auto& [file, faces] : photos.faces) files.push_back(file);
  // Kept by photograph and joined in file order, so that the thread count changes nothing.
  std::vector<Material> byPhoto(files.size());
  std::atomic<int> done = 0;
  const int photoStride = std::max<int>(1, static_cast<int>(files.size()) / options.negativePhotos);
#pragma omp parallel for schedule(dynamic, 8)
  for (size_t f = 0; f < files.size(); ++f) {
    Random random(options.seed, static_cast<uint32_t>(f));
    const support::Picture picture = support::LoadPhotograph(files[f]);
    const auto& faces = photos.faces.at(files[f]);
    std::vector<std::vector<Sample>> positives(std::size(kPairs));
    std::vector<Sample> eyes;
    std::vector<NegativeImage> eyeNegatives;
    for (const LabelledFace& face : faces) {
      for (size_t p = 0; p < std::size(kPairs); ++p) {
        bool mirror = false;
        if (!Takes(kPairs[p], face, &mirror, random)) continue;
        for (int c = 0; c < Copies(kPairs[p], options); ++c)
          positives[p].push_back(FaceWindow(picture, face, kPairs[p], mirror, options, random));
      }
    }
    double factor = 1;
    const LumaImage analysis = AnalysisCopy(picture, &factor);
    for (const LabelledFace& face : faces) {
      if (face.pose() != Pose::kFrontal) continue;
      const LabelledFace small = face.Transformed({{0, 0}, {0, 0}, factor, 0});
      if (small.side < 24) continue;
      EyePatch patch = MakeEyePatch(analysis, small, random);
      for (const uint32_t scale : kEyeScales) {
        const int size = (detector::kEyeBaseWindow * static_cast<int>(scale)) >> 10;
        for (const Vec2 eye : patch.eyes) {
          const int x =
              static_cast<int>(std::lround(eye.x - (size - 1) / 2.0 + random.Uniform(-1, 1)));
          const int y =
              static_cast<int>(std::lround(eye.y - (size - 1) / 2.0 + random.Uniform(-1, 1)));
          if (x < 1 || y < 1 || x + size >= patch.image.width || y + size >= patch.image.height)
            continue;
          eyes.push_back(CutWindow(patch.image, x, y, scale, size));
          const LumaImage mirrored = Turned(patch.image, 1);
          const int mx = patch.image.width - x - size;
          if (mx >= 1) eyes.push_back(CutWindow(mirrored, mx, y, scale, size));
        }
      }
      const double eyeDistance = Length(patch.eyes[1] - patch.eyes[0]);
      eyeNegatives.push_back(
          {patch.image, {{patch.eyes[0], eyeDistance}, {patch.eyes[1], eyeDistance}}, false});
    }
    Material& material = byPhoto[f];
    material.positives = std::move(positives);
    material.eyePositives = std::move(eyes);
    material.eyeNegatives = std::move(eyeNegatives);
    if (f % photoStride == 0) {
      NegativeImage negative{analysis, {}, false};
      for (const auto* list :
           {&faces,
            photos.bystanders.contains(files[f]) ? &photos.bystanders.at(files[f]) : nullptr}) {
        if (!list) continue;
        for (const LabelledFace& face : *list)
          negative.faces.push_back({face.centre * factor, face.side * factor});
      }
      material.negatives.push_back(std::move(negative));
    }
    if (++done % 200 == 0)
      std::fprintf(stderr, "\r  %d of %zu photographs", done.load(), files.size());
  }
  std::fprintf(stderr, "\n");
  Material material;
  for (Material& photo : byPhoto) {
    for (size_t p = 0; p < std::size(kPairs); ++p)
      for (Sample& sample : photo.positives[p]) material.positives[p].push_back(std::move(sample));
    for (Sample& sample : photo.eyePositives) material.eyePositives.push_back(std::move(sample));
    for (NegativeImage& n : photo.eyeNegatives) material.eyeNegatives.push_back(std::move(n));
    for (NegativeImage& n : photo.negatives) material.negatives.push_back(std::move(n));
  }
  size_t backgrounds = 0;
  for (const support::Background& background : support::Backgrounds()) {
    if (background.split != support::Split::kTrain) continue;
    const support::Picture picture = support::LoadPhotograph(background.file);
    material.negatives.push_back({AnalysisCopy(picture, nullptr), {}, true});
    ++backgrounds;
  }
  std::printf("%zu photographs, %zu backgrounds, %zu eye patches\n", files.size(), backgrounds,
              material.eyeNegatives.size());
  return material;
}

// The first positives of a cascade, each window scaled to 66 pixels, as a contact sheet.
void DrawSheet(const std::vector<Sample>& samples, const std::string& path) {
  constexpr int kSide = 66;
  std::vector<support::Picture> pictures;
  for (size_t i = 0; i < std::min<size_t>(samples.size(), 48); ++i) {
    const Sample& sample = samples[i * std::max<size_t>(1, samples.size() / 48)];
    support::Picture picture(kSide, kSide);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const uint8_t v = sample.patch[(1 + y * sample.size / kSide) * (sample.size + 1) + 1 +
                                       x * sample.size / kSide];
        picture.at(x, y) = {v, v, v, 255};
      }
    pictures.push_back(std::move(picture));
  }
  support::SavePicture(support::ContactSheet(pictures, 8), path);
}

// How the pre-tests of window classification route the positives of the upright cascades.
void ReportPretests(const std::vector<Sample>& samples, const char* name) {
  int turnedMinus = 0, turnedPlus = 0, halfMinus = 0, profilePlus = 0, total = 0;
  for (const Sample& sample : samples) {
    if (sample.size <= 30) continue;
    std::vector<uint32_t> sums((sample.size + 1) * (sample.size + 1)), squares(sums.size());
    const auto side = static_cast<uint32_t>(sample.size + 1);
    detector::BuildPatchIntegralImages(side, sample.patch.data(), side, sums.data(), squares.data(),
                                       1, nullptr, {0, 0, int(side), int(side)});
    const detector::IntegralImage sum{side, side, sums.data(), nullptr};
    const detector::IntegralImage sq{side, side, squares.data(), nullptr};
    detector::WindowState state;
    state.sum = &sum;
    state.squares = &sq;
    state.scanRegion = {0, 0, int(side), int(side)};
    const auto shifts = detector::WindowNormaliserShifts(sample.size, 1);
    state.firstShift = shifts.first;
    state.secondShift = shifts.second;
    state.scale = sample.scale;
    state.scaleNormaliser = detector::ScaleNormaliser(sample.scale);
    state.pretest = 1;
    if (detector::ClassifyWindow(state, 1, 1, detector::kMeasureContrast) ==
        detector::kWindowContrast)
      continue;
    ++total;
    turnedMinus += state.angle == -30;
    turnedPlus += state.angle == 30;
    state.angle = 0;
    state.view = detector::kHalfProfileView;
    detector::ClassifyWindow(state, 1, 1, 0);
    halfMinus += state.view < 0;
    state.view = detector::kProfileView;
    detector::ClassifyWindow(state, 1, 1, 0);
    profilePlus += state.view > 0;
  }
  std::printf(
      "  pre-tests on %d %s windows: turned to -30 %.1f%%, to +30 %.1f%%; half profile -45 %.1f%%; "
      "profile +90 %.1f%%\n",
      total, name, 100.0 * turnedMinus / std::max(total, 1),
      100.0 * turnedPlus / std::max(total, 1), 100.0 * halfMinus / std::max(total, 1),
      100.0 * profilePlus / std::max(total, 1));
}

}  // namespace

int Main(int argc, char** argv) {
  CLI::App app{
      "Trains the detector's cascades and writes them as C++ source. From the top of the source "
      "tree, `train_cascades` remakes "
      "src/detector/cascade/cascade_data.cpp."};
  Options options;
  app.add_option("--output", options.output, "The source file to write");
  app.add_option("--seed", options.seed, "Seed of the sampling and of the feature draws");
  app.add_option("--copies", options.copies, "Positive windows of each face for each cascade");
  app.add_option("--candidates", options.candidates, "Rectangle features tried in each round");
  app.add_option("--negative-photos", options.negativePhotos,
                 "Train photographs to mine besides the backgrounds");
  app.add_option("--eye-positives", options.eyePositives,
                 "Eye windows to train on, drawn from all");
  app.add_option("--sheets", options.sheets,
                 "Draw some positive windows of each cascade here, and stop");
  app.add_option("--dim", options.dim, "Share of the windows taken from dim frames");
  app.add_option("--blur", options.blur,
                 "Share of the positives from small pictures that were enlarged");
  app.add_option("--only", options.only,
                 "Train this pair (such as Profile) or Eye alone, and write its part");
  app.add_flag("--quick", options.quick, "Fewer windows and features: a first model");
  CLI11_PARSE(app, argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!support::HaveFaces()) {
    std::fprintf(stderr, "the labelled photographs are missing\n");
    return 1;
  }
  const ScalePlan& plan = FramePlan();
  if (plan.large.size() != 26 || plan.large.front() != 9821 || plan.small.size() != 4 ||
      plan.small.front() != 1317) {
    std::fprintf(stderr, "the scan plan differs from the detector's\n");
    return 1;
  }

  std::printf("Gathering windows\n");
  Material material = Gather(options);
  for (size_t p = 0; p < std::size(kPairs); ++p)
    std::printf("  %s: %zu positives\n", kPairs[p].name, material.positives[p].size());
  if (material.eyePositives.size() > options.eyePositives) {
    Random random(options.seed, 99);
    std::vector<Sample>& eyes = material.eyePositives;
    for (size_t i = 0; i < options.eyePositives; ++i)
      std::swap(eyes[i], eyes[i + random.Below(eyes.size() - i)]);
    eyes.resize(options.eyePositives);
  }
  std::printf("  eyes: %zu positives\n", material.eyePositives.size());
  if (!options.sheets.empty()) {
    for (size_t p = 0; p < std::size(kPairs); ++p)
      DrawSheet(material.positives[p], options.sheets + "/" + kPairs[p].name + ".png");
    DrawSheet(material.eyePositives, options.sheets + "/Eye.png");
    return 0;
  }
  ReportPretests(material.positives[detector::kFrontalPair], "upright frontal");
  ReportPretests(material.positives[detector::kTilt30Pair], "frontal at -30 degrees");
  ReportPretests(material.positives[detector::kHalfProfilePair], "half-profile");
  ReportPretests(material.positives[detector::kProfilePair], "profile");

  std::vector<IntegerCascade> pairs;
  for (size_t p = 0; p < std::size(kPairs); ++p) {
    const PairSpec& pair = kPairs[p];
    if (!options.only.empty() && options.only != pair.name) continue;
    std::printf("Training %s\n", pair.name);
    BoostPlan boost;
    boost.baseWindow = pair.base;
    boost.seed = options.seed + static_cast<uint32_t>(p);
    boost.rectCandidates = options.quick ? options.candidates / 3 : options.candidates;
    boost.censusCandidates = options.quick ? 1200 : options.candidates * 6 / 5;
    Mining mining{
        &material.negatives, {}, pair.base, false, options.seed + 100 * static_cast<uint32_t>(p),
        options.dim};
    const auto miner = [&](const RealCascade& cascade, size_t count, size_t wanted) {
      ++mining.round;
      return Mine(mining, cascade, count, wanted);
    };
    const RealCascade cascade =
        Boost(boost, material.positives[p], material.positives[p].size(), miner);
    pairs.push_back(Quantise(cascade, pair.name, pair.id, detector::kFaceRectClassifiers,
                             {400, pair.medianScore, boost.finalMiss, 0, 0}));
  }
  if (!options.only.empty() && options.only != "Eye") {
    if (pairs.empty()) return 1;
    WritePairTables(options.output, "train_cascades --only " + options.only, pairs[0]);
    return 0;
  }

  std::printf("Training the eye cascade\n");
  BoostPlan boost;
  boost.baseWindow = detector::kEyeBaseWindow;
  boost.rectKinds = {10, 12, 14, 16};
  boost.rectCount = detector::kEyeRectClassifiers;
  boost.censusCount = detector::kEyeCensusClassifiers;
  boost.rectCandidates = options.quick ? 1000 : options.candidates;
  boost.censusCandidates = 1296;
  boost.miningRounds = {2, 4, 8, 12, 18, 26, 34};
  boost.finalMiss = 0.05;
  boost.seed = options.seed + 50;
  Mining eyeMining{&material.eyeNegatives,   {std::begin(kEyeScales), std::end(kEyeScales)},
                   detector::kEyeBaseWindow, true,
                   options.seed + 5000,      0};
  const auto eyeMiner = [&](const RealCascade& cascade, size_t count, size_t wanted) {
    ++eyeMining.round;
    return Mine(eyeMining, cascade, count, wanted);
  };
  const RealCascade eyeCascade =
      Boost(boost, material.eyePositives, material.eyePositives.size(), eyeMiner);
  const IntegerCascade eye =
      Quantise(eyeCascade, "Eye", 0, detector::kEyeRectClassifiers,
               {400, 40, boost.finalMiss, detector::kEyeFinalThreshold, detector::kEyeScoreScale});

  // The command names what differs from the defaults.
  const Options defaults;
  std::string command = "train_cascades --output " + options.output;
  if (options.seed != defaults.seed) command += " --seed " + std::to_string(options.seed);
  if (options.copies != defaults.copies) command += " --copies " + std::to_string(options.copies);
  if (options.candidates != defaults.candidates)
    command += " --candidates " + std::to_string(options.candidates);
  if (options.eyePositives != defaults.eyePositives)
    command += " --eye-positives " + std::to_string(options.eyePositives);
  if (options.negativePhotos != defaults.negativePhotos)
    command += " --negative-photos " + std::to_string(options.negativePhotos);
  if (options.dim != defaults.dim) command += " --dim " + Decimal(options.dim);
  if (options.blur != defaults.blur) command += " --blur " + Decimal(options.blur);
  if (options.quick) command += " --quick";
  WriteCascadeTables(options.output, options.only.empty() ? command : "train_cascades --only Eye",
                     pairs, eye);
  std::printf("Wrote %s\n", options.output.c_str());
  return 0;
}

}  // namespace mirel::tools

int main(int argc, char** argv) { return mirel::tools::Main(argc, argv); }
