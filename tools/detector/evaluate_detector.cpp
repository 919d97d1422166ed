// Measures face detection through ZelDetectFaces on YUYV pictures of the val split:
//
//   evaluate_detector [--overlays FOLDER] [--limit N] [--train] [--misses] [--funnel] [--check]
//                     [--speed S]
//
// and prints the table that the README keeps: frontal faces found in each folder by face size,
// half profiles and profiles, portraits turned to each angle of the engine's list, the darkest
// quarter of the everyday faces, eyes placed within 0.1 eye distances, the found faces read more
// than 60 degrees from their roll in each folder (the studio also turned by 30 degrees either
// way), and false faces on the backgrounds by kind, with the views and angles they were found at.
// With --check it fails when a figure is outside the limits below. With --funnel it tells for each
// folder where the missed faces were lost and what admitted the false faces on the backgrounds
// (detection_funnel.h), and lists the readings of each face read the wrong way up: the best
// candidate at each angle and view. With --speed the detector runs as the engine sets it up, on the
// same reduced copy, but at that speed, as an app that calls the detector itself may ask.
#include <omp.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <tuple>

#include "base/geometry.h"
#include "engine/analysis_copy.h"
#include "engine/face_detection.h"
#include "mirel/engine.h"
#include "support/canvas.h"
#include "support/dataset.h"
#include "support/frame.h"
#include "tools/detector/detection_funnel.h"
#include "tools/support/evaluation.h"

namespace mirel::tools {
namespace {

using namespace support;

constexpr int kEngineAngles[] = {0, 90, -90, 30, -30, 60, -60, 45, -45, 135, -135, 180};
constexpr double kMostEyeError = 0.1;   // Eye distances.
constexpr double kMostAngleError = 15;  // Degrees.
// A found face whose angle is further than this from its roll is read the wrong way up or on its
// side: whatever follows the face lands in the wrong place.
constexpr double kMostRollError = 60;

// The face sizes that the table tells apart: the labelled square's side in the photograph.
struct SizeBand {
  const char* name;
  double from;
  double to;
};
constexpr SizeBand kSizeBands[] = {
    {"20-32", 20, 32}, {"32-60", 32, 60}, {"60-120", 60, 120}, {"120+", 120, 1e9}};

// What --check insists on: a little below (for false faces above) what the built-in cascades
// reach on the whole val split, so that a model that has got worse fails.
struct Limits {
  double wild = 0;  // Found share of the wild faces, percent.
  double everyday = 0;
  double portraits = 0;
  double scenes = 0;
  double halfProfiles = 0;
  double profiles = 0;
  double turned = 0;      // The least found share of the turned portraits, over the angles.
  double boxes = 0;       // Share of the found frontal portraits whose box fits the face.
  double falseFaces = 0;  // A background picture, at most.
  double grey = 0;        // Frontal faces of all folders in grey pictures.
  double darkest = 0;     // The darkest quarter of the frontal faces of all folders.
  int offRoll = 0;        // Found faces read more than kMostRollError from their roll, at most.
};
// Reached: 40.0%, 94.1%, 98.8%, 71.6%, 87.1%, 69.6%, 96.7%, 70.2%, 0.019, 74.3%, 78.1% and 1.
constexpr Limits kLimits = {37, 92.5, 97.5, 69, 85.5, 68, 95, 68, 0.05, 72, 75.5, 1};

struct Options {
  EvaluationFlags flags;    // --held-out measures the train split.
  size_t limit = 0;         // Photographs of each folder; 0 for all.
  size_t turnedLimit = 60;  // Portraits turned to every angle.
  std::string overlays;
  std::string sheets;        // Where to draw the missed faces and the false ones, a sheet of each.
  bool misses = false;       // List the frontal faces that were not found.
  bool funnel = false;       // Trace every face through the detection's stages.
  std::optional<int> speed;  // The detector's, when it runs outside ZelDetectFaces.
  // When set, only these photographs: the train photographs whose faces the cascades' trainer
  // holds out to set its thresholds, for choosing its settings without the val split.
  std::set<std::string> only;
};

// The photographs of the train split that train_cascades holds out: every eighth of those with
// faces, in the order of their names.
std::set<std::string> HeldOutPhotographs() {
  std::set<std::string> files;
  for (const std::vector<LabelledFace>* table : {&LabelledFaces(), &WildFaces()})
    for (const LabelledFace& face : *table)
      if (face.split == Split::kTrain && !face.ignored &&
          (face.IsIn("portraits/") || face.IsIn("everyday/") || face.IsIn("crops/") ||
           face.IsIn("wild/")))
        files.insert(face.file);
  std::set<std::string> held;
  size_t index = 0;
  for (const std::string& file : files)
    if (index++ % 8 == 0) held.insert(file);
  return held;
}

// The figures that --check holds.
struct Figures {
  Limits reached;
  bool ok = true;

  void Floor(const char* name, double value, double least) {
    if (value >= least) return;
    std::fprintf(stderr, "%s: %.1f%% is below %.1f%%\n", name, value, least);
    ok = false;
  }
};

struct Detections {
  std::vector<EngineFace> faces;
};

// One engine for each thread.
class Detector {
 public:
  Detector() { ZelEngineCreate(&engine_); }
  ~Detector() { ZelDestroy(engine_); }
  Detector(const Detector&) = delete;
  Detector& operator=(const Detector&) = delete;

  std::vector<EngineFace> Detect(const Picture& picture, std::optional<int> speed) {
    Frame frame(picture, FORMAT_YUYV);
    if (speed) return DetectAtSpeed(frame, *speed);
    EngineFace* faces = nullptr;
    int32_t count = 0;
    std::vector<EngineFace> found;
    if (ZelDetectFaces(engine_, frame.image(), &faces, &count) == STATUS_OK) {
      found.assign(faces, faces + count);
      for (EngineFace& face : found) face.points = face.internalPoints = nullptr;
      ZelDestroyFaceSet(engine_, faces, count);
    }
    return found;
  }

 private:
  // The boxes and eyes in the picture's pixels, as ZelDetectFaces gives them.
  static std::vector<EngineFace> DetectAtSpeed(const Frame& frame, int speed) {
    Heap& heap = DefaultHeap();
    Image copy;
    DetectorPtr detector;
    if (MakeAnalysisCopy(heap, *frame.image(), kDetectorSide, copy) != Status::kOk ||
        CreateRequestDetector(heap, detector) != Status::kOk) {
      return {};
    }
    FaceDetectorParams params = EngineDetectorParams();
    params.speed = speed;
    if (detector->ops->setParameters(detector.get(), &params) != STATUS_OK ||
        RunOnCopy(*detector, copy, 0) != Status::kOk) {
      return {};
    }
    const Size size = SizeOf(*frame.image());
    const ScaleFactors toImage = CopyScale(size, SizeOf(copy)).toImage;
    const auto centre = [&](const Rect& box) {
      return ScalePointQ10({box.x + box.width / 2, box.y + box.height / 2}, toImage);
    };
    std::vector<EngineFace> found;
    for (DetectorFace* face = detector->ops->nextFace(detector.get(), nullptr); face != nullptr;
         face = detector->ops->nextFace(detector.get(), face)) {
      EngineFace& engineFace = found.emplace_back();
      engineFace.rect = ClipRectToImage(ScaleRectQ10(face->box, toImage), size);
      engineFace.angle = face->angle;
      engineFace.view = face->view;
      engineFace.leftEye = centre(face->eyes[0]);
      engineFace.rightEye = centre(face->eyes[1]);
    }
    return found;
  }

  Engine* engine_ = nullptr;
};

Detector& ThreadDetector() {
  thread_local Detector detector;
  return detector;
}

// A square of the picture round `centre`, `side` wide, as a tile of a contact sheet.
Picture Tile(const Picture& picture, Vec2 centre, double side) {
  constexpr int kTile = 64;
  return Warp(picture, {centre, {kTile / 2.0, kTile / 2.0}, kTile / side, 0}, kTile, kTile);
}

// At most `most` tiles, evenly drawn from all.
void SaveSheet(const std::vector<Picture>& tiles, size_t most, const std::filesystem::path& path) {
  std::vector<Picture> some;
  const size_t step = std::max<size_t>(1, tiles.size() / most);
  for (size_t i = 0; i < tiles.size() && some.size() < most; i += step) some.push_back(tiles[i]);
  if (!some.empty()) SavePicture(ContactSheet(some, 12), path);
}

struct Outcome {
  LabelledFace label;
  bool found = false;
  bool eyesPlaced = false;
  bool boxFits = false;  // Found, by a box of about the face's size round its centre.
  Picture tile;          // Of a face that was not found, when sheets are drawn.
  double angleError = 0;
  int angle = 0;    // Of the detection that found the face.
  double luma = 0;  // Mean over the middle of the labelled square.
  bool greyPicture = false;
  FaceTrace trace;  // With --funnel.
};

double WrapDegrees(double degrees) {
  while (degrees > 180) degrees -= 360;
  while (degrees <= -180) degrees += 360;
  return degrees;
}

Outcome Judge(const LabelledFace& label, const std::vector<EngineFace>& faces) {
  Outcome outcome{label};
  for (const EngineFace& face : faces) {
    if (!label.IsFoundBy(face.rect)) continue;
    outcome.found = true;
    const double distance = label.EyeDistance();
    outcome.eyesPlaced = Length(ToVec2(face.leftEye) - label.leftEye) <= kMostEyeError * distance &&
                         Length(ToVec2(face.rightEye) - label.rightEye) <= kMostEyeError * distance;
    outcome.angle = face.angle;
    outcome.angleError = std::abs(WrapDegrees(face.angle - label.roll));
    outcome.boxFits = label.IsFittedBy(face.rect);
    break;
  }
  return outcome;
}

double MiddleLuma(const Picture& picture, const LabelledFace& face) {
  double sum = 0;
  int count = 0;
  const int half = static_cast<int>(face.side / 4);
  for (int y = static_cast<int>(face.centre.y) - half; y <= face.centre.y + half; ++y)
    for (int x = static_cast<int>(face.centre.x) - half; x <= face.centre.x + half; ++x) {
      if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) continue;
      const Rgba c = picture.at(x, y);
      sum += 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
      ++count;
    }
  return count ? sum / count : 0;
}

// Grey and near-grey pictures: a mean saturation, the spread of a pixel's channels, under this.
constexpr double kGreySaturation = 20;

double MeanSaturation(const Picture& picture) {
  double sum = 0;
  for (const Rgba& c : picture.pixels) sum += std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
  return picture.pixels.empty() ? 0 : sum / static_cast<double>(picture.pixels.size());
}

// Each outcome's trace through the detection, from a detection like the engine's run again.
void TraceOutcomes(const Picture& picture, const std::string& file,
                   std::vector<Outcome>& outcomes) {
  std::vector<LabelledFace> labels;
  std::vector<bool> found;
  for (const Outcome& o : outcomes) {
    labels.push_back(o.label);
    found.push_back(o.found);
  }
  const PictureTrace trace = TracePicture(picture, labels, found);
  if (!trace.rescanAgrees) std::fprintf(stderr, "%s: the scan run again differs\n", file.c_str());
  for (size_t i = 0; i < outcomes.size() && i < trace.faces.size(); ++i)
    outcomes[i].trace = trace.faces[i];
}

void Draw(Picture& picture, const std::vector<EngineFace>& faces,
          std::span<const LabelledFace> labels) {
  for (const LabelledFace& label : labels)
    DrawCircle(picture, label.centre, label.side / 2, {255, 255, 0, 255});
  for (const EngineFace& face : faces) {
    DrawBox(picture, face.rect, {0, 255, 0, 255}, std::max(2, face.rect.width / 60));
    DrawDot(picture, ToVec2(face.leftEye), 3, {255, 0, 0, 255});
    DrawDot(picture, ToVec2(face.rightEye), 3, {0, 0, 255, 255});
  }
}

// The photographs of a folder, each with its labelled faces.
std::vector<std::pair<std::string, std::vector<LabelledFace>>> Photographs(std::string_view folder,
                                                                           const Options& options) {
  std::map<std::string, std::vector<LabelledFace>> byFile;
  for (const LabelledFace& face : FacesIn(folder, options.flags.split()))
    if (options.only.empty() || options.only.contains(face.file)) byFile[face.file].push_back(face);
  std::vector<std::pair<std::string, std::vector<LabelledFace>>> photos(byFile.begin(),
                                                                        byFile.end());
  if (options.limit && photos.size() > options.limit) {
    std::vector<std::pair<std::string, std::vector<LabelledFace>>> every;
    const size_t step = photos.size() / options.limit;
    for (size_t i = 0; i < photos.size() && every.size() < options.limit; i += step)
      every.push_back(photos[i]);
    photos = std::move(every);
  }
  return photos;
}

// The picture turned clockwise by `degrees` about its middle, onto a canvas that holds all of it;
// `map` takes its points there.
Picture TurnedPicture(const Picture& picture, double degrees, Similarity& map) {
  const double radians = degrees * std::numbers::pi / 180;
  const int side = static_cast<int>(std::ceil(std::abs(picture.width * std::cos(radians)) +
                                              std::abs(picture.height * std::sin(radians))));
  const int other = static_cast<int>(std::ceil(std::abs(picture.width * std::sin(radians)) +
                                               std::abs(picture.height * std::cos(radians))));
  map = {{picture.width / 2.0, picture.height / 2.0}, {side / 2.0, other / 2.0}, 1, degrees};
  return Warp(picture, map, side, other);
}

// The photographs of a folder, each turned clockwise by `degrees`.
std::vector<Outcome> RunFolder(std::string_view folder, const Options& options,
                               double degrees = 0) {
  auto photos = Photographs(folder, options);
  std::vector<std::vector<Outcome>> outcomes(photos.size());
#pragma omp parallel for schedule(dynamic)
  for (size_t i = 0; i < photos.size(); ++i) {
    Picture picture = LoadPhotograph(photos[i].first);
    if (degrees != 0) {
      Similarity map;
      picture = TurnedPicture(picture, degrees, map);
      for (LabelledFace& label : photos[i].second) label = label.Transformed(map);
    }
    const std::vector<EngineFace> faces = ThreadDetector().Detect(picture, options.speed);
    const bool grey = MeanSaturation(picture) < kGreySaturation;
    for (const LabelledFace& label : photos[i].second) {
      Outcome outcome = Judge(label, faces);
      outcome.luma = MiddleLuma(picture, label);
      outcome.greyPicture = grey;
      if (!options.sheets.empty() && !outcome.found)
        outcome.tile = Tile(picture, label.centre, 1.6 * label.side);
      outcomes[i].push_back(outcome);
    }
    if (options.funnel) TraceOutcomes(picture, photos[i].first, outcomes[i]);
    if (!options.overlays.empty() && i % std::max<size_t>(1, photos.size() / 12) == 0) {
      Draw(picture, faces, photos[i].second);
      std::string name = photos[i].first;
      std::ranges::replace(name, '/', '-');
      SavePicture(picture, std::filesystem::path(options.overlays) / (name + ".png"));
    }
  }
  std::vector<Outcome> all;
  for (auto& list : outcomes) all.insert(all.end(), list.begin(), list.end());
  if (options.misses) {
    for (const Outcome& o : all)
      if (!o.found && o.label.pose() == Pose::kFrontal)
        std::fprintf(stderr, "missed %s: side %.0f, roll %.0f, luma %.0f\n", o.label.file.c_str(),
                     o.label.side, o.label.roll, o.luma);
  }
  return all;
}

struct Share {
  int count = 0;
  int found = 0;

  void Add(bool hit) {
    ++count;
    found += hit;
  }
  double percent() const { return count ? 100.0 * found / count : 0; }
};

// Found share of the outcomes that `keep` selects, as a row of the table, with the share of each
// size band.
template <typename Keep>
double Row(const char* name, const std::vector<Outcome>& outcomes, Keep keep) {
  Share all;
  Share bands[std::size(kSizeBands)];
  for (const Outcome& outcome : outcomes) {
    if (!keep(outcome)) continue;
    all.Add(outcome.found);
    for (size_t b = 0; b < std::size(kSizeBands); ++b)
      if (outcome.label.side >= kSizeBands[b].from && outcome.label.side < kSizeBands[b].to)
        bands[b].Add(outcome.found);
  }
  std::printf("| %-44s | %6d | %6.1f%% |", name, all.count, all.percent());
  for (const Share& band : bands) {
    if (band.count == 0) {
      std::printf("%16s|", "");
    } else {
      std::printf(" %5.1f%% of %4d |", band.percent(), band.count);
    }
  }
  std::printf("\n");
  return all.percent();
}

bool IsPose(const Outcome& outcome, Pose pose) { return outcome.label.pose() == pose; }

int BandOf(double side) {
  for (size_t b = 0; b < std::size(kSizeBands); ++b)
    if (side >= kSizeBands[b].from && side < kSizeBands[b].to) return static_cast<int>(b);
  return -1;
}

// The luma below which the darkest quarter of the faces lies.
double DarkestQuarter(const std::vector<const Outcome*>& faces) {
  std::vector<double> lumas;
  for (const Outcome* o : faces) lumas.push_back(o->luma);
  std::ranges::sort(lumas);
  return lumas.empty() ? 0 : lumas[lumas.size() / 4];
}

// The missed faces by the furthest stage that they reached: in all, by size band, in grey and in
// colour pictures, in the darkest quarter and in the rest.
void PrintStages(const std::string& name, const std::vector<const Outcome*>& faces) {
  constexpr int kColumns = static_cast<int>(std::size(kSizeBands)) + 5;
  int counts[kStageCount][kColumns] = {};
  int columnFaces[kColumns] = {};
  const double quarter = DarkestQuarter(faces);
  for (const Outcome* o : faces) {
    const int band = BandOf(o->label.side);
    const int columns[] = {0, band < 0 ? -1 : 1 + band,
                           static_cast<int>(std::size(kSizeBands)) + (o->greyPicture ? 1 : 2),
                           static_cast<int>(std::size(kSizeBands)) + (o->luma < quarter ? 3 : 4)};
    for (const int c : columns) {
      if (c < 0) continue;
      ++columnFaces[c];
      if (!o->found) ++counts[static_cast<int>(o->trace.stage)][c];
    }
  }
  std::printf("\n| %-34s | missed |", (name + ": lost at").c_str());
  for (const SizeBand& band : kSizeBands) std::printf(" %-6s |", band.name);
  std::printf(" grey | colour | darkest quarter | other quarters |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  const auto row = [&](const char* label, const int* values) {
    std::printf("| %-34s |", label);
    for (int c = 0; c < kColumns; ++c) std::printf(" %d |", values[c]);
    std::printf("\n");
  };
  int missed[kColumns] = {};
  for (int stage = 0; stage < kStageCount; ++stage) {
    if (static_cast<Stage>(stage) == Stage::kFound) continue;
    row(StageName(static_cast<Stage>(stage)), counts[stage]);
    for (int c = 0; c < kColumns; ++c) missed[c] += counts[stage][c];
  }
  row("missed, in all", missed);
  row("faces", columnFaces);
}

// The median and the tenth percentile.
std::pair<double, double> MedianAndTenth(std::vector<double> values) {
  if (values.empty()) return {0, 0};
  std::ranges::sort(values);
  return {values[values.size() / 2], values[values.size() / 10]};
}

// The windows near found and missed faces: the best confirmation total, the windows whose total
// passes and the best margin of the scan cascade.
void PrintWindows(const std::string& name, const std::vector<const Outcome*>& faces) {
  std::printf(
      "\n| %-34s | faces | best sum, median | 10th percentile | passing windows, median | "
      "best scan cascade margin, median |\n|---|---|---|---|---|---|\n",
      (name + ": near windows").c_str());
  const auto row = [&](const char* label, auto keep) {
    std::vector<double> sums, passing, margins;
    for (const Outcome* o : faces) {
      if (!keep(*o)) continue;
      sums.push_back(o->trace.bestTotal);
      passing.push_back(o->trace.passingWindows);
      if (o->trace.bestMargin >= 0) margins.push_back(100 * o->trace.bestMargin);
    }
    const auto [median, tenth] = MedianAndTenth(sums);
    std::printf("| %-34s | %5zu | %16.0f | %15.0f | %23.0f | %31.1f%% |\n", label, sums.size(),
                median, tenth, MedianAndTenth(passing).first, MedianAndTenth(margins).first);
  };
  row("found", [](const Outcome& o) { return o.found; });
  row("missed", [](const Outcome& o) { return !o.found; });
  row("lost at the sum", [](const Outcome& o) { return o.trace.stage == Stage::kSum; });
  row("lost on the grid", [](const Outcome& o) { return o.trace.stage == Stage::kGrid; });
}

template <typename Keep>
void PrintFunnel(const std::string& name, const std::vector<Outcome>& outcomes, Keep keep) {
  std::vector<const Outcome*> faces;
  for (const Outcome& o : outcomes)
    if (keep(o)) faces.push_back(&o);
  PrintStages(name, faces);
  PrintWindows(name, faces);
}

// The least found share over the angles.
double TurnedPortraits(const Options& options) {
  std::vector<std::pair<std::string, LabelledFace>> portraits;
  for (const LabelledFace& face : FacesIn("portraits/", options.flags.split()))
    if (face.pose() == Pose::kFrontal && (options.only.empty() || options.only.contains(face.file)))
      portraits.push_back({face.file, face});
  if (portraits.size() > options.turnedLimit) {
    std::vector<std::pair<std::string, LabelledFace>> every;
    const size_t step = portraits.size() / options.turnedLimit;
    for (size_t i = 0; i < portraits.size() && every.size() < options.turnedLimit; i += step)
      every.push_back(portraits[i]);
    portraits = std::move(every);
  }
  std::vector<std::vector<Outcome>> outcomes(std::size(kEngineAngles),
                                             std::vector<Outcome>(portraits.size()));
#pragma omp parallel for schedule(dynamic)
  for (size_t i = 0; i < portraits.size(); ++i) {
    const Picture picture = LoadPhotograph(portraits[i].first);
    for (size_t a = 0; a < std::size(kEngineAngles); ++a) {
      Similarity map;
      const Picture turned = TurnedPicture(picture, kEngineAngles[a], map);
      LabelledFace label = portraits[i].second.Transformed(map);
      outcomes[a][i] = Judge(label, ThreadDetector().Detect(turned, options.speed));
    }
  }
  double least = 100;
  for (size_t a = 0; a < std::size(kEngineAngles); ++a) {
    int found = 0, within = 0;
    for (const Outcome& outcome : outcomes[a]) {
      found += outcome.found;
      within += outcome.found && outcome.angleError <= kMostAngleError;
    }
    const double n = std::max<size_t>(1, portraits.size());
    std::printf(
        "| frontal portraits turned by %4d degrees       | %6zu | %6.1f%% | angle within 15: "
        "%5.1f%%\n",
        kEngineAngles[a], portraits.size(), 100 * found / n, 100 * within / n);
    least = std::min(least, 100 * found / n);
  }
  return least;
}

// The found faces read more than kMostRollError from their roll, in each set, each listed with
// its readings when the funnel traced them; returns their number over all the sets.
int OffRoll(const std::vector<std::pair<std::string, const std::vector<Outcome>*>>& sets) {
  std::printf("\n| %-44s | found | read more than 60 degrees off |\n|---|---|---|\n",
              "faces read the wrong way up or on their side");
  int all = 0;
  for (const auto& [name, outcomes] : sets) {
    int found = 0, off = 0;
    for (const Outcome& o : *outcomes) {
      found += o.found;
      if (!o.found || o.angleError <= kMostRollError) continue;
      ++off;
      std::fprintf(stderr, "%s, %s: roll %.0f read at %d degrees\n", name.c_str(),
                   o.label.file.c_str(), o.label.roll, o.angle);
      for (const Reading& r : o.trace.readings)
        std::fprintf(stderr,
                     "  angle %4d, view %3d: %3d candidates, best score %4d, box (%d, %d) %d x "
                     "%d, score times area %lld\n",
                     r.angle, r.view, r.candidates, r.score, r.box.x, r.box.y, r.box.width,
                     r.box.height, static_cast<long long>(r.score) * r.box.width * r.box.height);
    }
    std::printf("| %-44s | %5d | %5d |\n", name.c_str(), found, off);
    all += off;
  }
  std::printf("| %-44s |       | %5d |\n", "all", all);
  return all;
}

// What a background shows: its folder, or for the pictures of more/ what its source says.
std::map<std::string, std::string> BackgroundKinds() {
  std::map<std::string, std::string> kinds;
  std::ifstream names(FacesFolder() / "source-names.tsv");
  std::string line;
  while (std::getline(names, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string file = line.substr(0, tab);
    const std::string source = line.substr(tab + 1);
    if (!file.starts_with("backgrounds/more/")) continue;
    if (source.starts_with("made here:")) {
      // "made here:sign3_00104": what was drawn, without its number.
      const std::string drawn = source.substr(10);
      kinds[file] = drawn.substr(0, drawn.find_first_of("0123456789_"));
    } else if (source.find(".webp") != std::string::npos) {
      kinds[file] = "texture";
    } else if (source.starts_with("POM")) {
      kinds[file] = "fruit painting";
    } else {
      kinds[file] = "print or scene";
    }
  }
  return kinds;
}

std::string KindOf(const std::string& file, const std::map<std::string, std::string>& kinds) {
  if (const auto kind = kinds.find(file); kind != kinds.end()) return "more: " + kind->second;
  const size_t from = file.find('/') + 1;
  return file.substr(from, file.find('/', from) - from);
}

// What admitted the false faces of the backgrounds: the candidate that each grew from, and the
// share of them by window, by the colour gate's grey rule and with eyes.
void PrintFalseFaces(const std::vector<std::vector<FalseFaceTrace>>& traces) {
  using Key = std::tuple<int, int, int, bool, bool, bool>;
  std::map<Key, std::pair<int, std::set<int>>> admitted;  // -> faces, levels
  int all = 0, small = 0, gated = 0, grey = 0, eyes = 0;
  for (const std::vector<FalseFaceTrace>& picture : traces)
    for (const FalseFaceTrace& t : picture) {
      auto& [faces, levels] =
          admitted[{t.baseWindow, t.view, t.angle, t.gated, t.greyRule, t.eyes}];
      ++faces;
      levels.insert(t.level);
      ++all;
      small += t.baseWindow == 14;
      gated += t.gated;
      grey += t.greyRule;
      eyes += t.eyes;
    }
  std::printf(
      "\n| false faces: window | view | angle | colour gate | grey rule | eyes | faces | "
      "levels, from 0 the largest |\n|---|---|---|---|---|---|---|---|\n");
  for (const auto& [key, value] : admitted) {
    const auto& [window, view, angle, on, byGrey, withEyes] = key;
    std::printf("| %19d | %4d | %5d | %11s | %9s | %4s | %5d |", window, view, angle,
                on ? "on" : "off", byGrey ? "yes" : "no", withEyes ? "yes" : "no", value.first);
    for (const int level : value.second) std::printf(" %d", level);
    std::printf(" |\n");
  }
  std::printf(
      "| %d false faces: %d of the 14-pixel window, %d with the colour gate on, %d admitted "
      "by its grey rule, %d with eyes |\n",
      all, small, gated, grey, eyes);
}

// False faces a picture, in all and by kind, with the views and angles of the false faces.
double Backgrounds(const Options& options) {
  std::vector<std::string> files;
  for (const Background& background : support::Backgrounds())
    if (background.split == options.flags.split()) files.push_back(background.file);
  if (options.limit && files.size() > 4 * options.limit) {
    std::vector<std::string> every;
    const size_t step = files.size() / (4 * options.limit);
    for (size_t i = 0; i < files.size() && every.size() < 4 * options.limit; i += step)
      every.push_back(files[i]);
    files = std::move(every);
  }
  std::vector<std::vector<EngineFace>> found(files.size());
  std::vector<std::vector<FalseFaceTrace>> traces(files.size());
  std::vector<Picture> falseTiles;
#pragma omp parallel for schedule(dynamic)
  for (size_t i = 0; i < files.size(); ++i) {
    Picture picture = LoadPhotograph(files[i]);
    found[i] = ThreadDetector().Detect(picture, options.speed);
    if (options.funnel && !found[i].empty()) traces[i] = TracePicture(picture, {}, {}).falseFaces;
    for (const EngineFace& face : found[i]) {
      if (options.sheets.empty()) break;
      const Vec2 centre = {face.rect.x + face.rect.width / 2.0,
                           face.rect.y + face.rect.height / 2.0};
#pragma omp critical
      falseTiles.push_back(
          Tile(picture, centre, 1.3 * std::max(face.rect.width, face.rect.height)));
    }
    if (!options.overlays.empty() && !found[i].empty()) {
      Draw(picture, found[i], {});
      std::string name = files[i];
      std::ranges::replace(name, '/', '-');
      SavePicture(picture, std::filesystem::path(options.overlays) / ("false-" + name + ".png"));
    }
  }
  struct Kind {
    int pictures = 0;
    int faces = 0;
    std::map<std::pair<int, int>, int> poses;  // (view, angle) -> faces
  };
  const std::map<std::string, std::string> kinds = BackgroundKinds();
  std::map<std::string, Kind> byKind;
  Kind all;
  for (size_t i = 0; i < files.size(); ++i) {
    for (Kind* kind : {&byKind[KindOf(files[i], kinds)], &all}) {
      ++kind->pictures;
      kind->faces += static_cast<int>(found[i].size());
      for (const EngineFace& face : found[i]) ++kind->poses[{face.view, face.angle}];
    }
  }
  std::printf("\n| %-24s | %8s | %11s | views and angles of the false faces |\n|---|---|---|---|\n",
              "backgrounds", "pictures", "false faces");
  const auto print = [](const std::string& name, const Kind& kind) {
    std::printf("| %-24s | %8d | %11.3f |", name.c_str(), kind.pictures,
                kind.pictures ? 1.0 * kind.faces / kind.pictures : 0.0);
    for (const auto& [pose, n] : kind.poses)
      std::printf(" %d at view %d, %d deg;", n, pose.first, pose.second);
    std::printf("\n");
  };
  for (const auto& [name, kind] : byKind) print(name, kind);
  print("all", all);
  if (!options.sheets.empty())
    SaveSheet(falseTiles, 96, std::filesystem::path(options.sheets) / "false-faces.png");
  if (options.funnel) PrintFalseFaces(traces);
  return all.pictures ? 1.0 * all.faces / all.pictures : 0;
}

int Run(const Options& options) {
  if (!options.overlays.empty()) std::filesystem::create_directories(options.overlays);
  std::printf("| %-44s | %6s | %7s |", "faces", "count", "found");
  for (const SizeBand& band : kSizeBands) std::printf(" %-6s pixels  |", band.name);
  std::printf("\n|---|---|---|---|---|---|---|\n");
  const auto frontal = [](const Outcome& o) {
    return IsPose(o, Pose::kFrontal) || o.label.pose() == Pose::kUnknown;
  };
  const std::vector<Outcome> wild = RunFolder("wild/", options);
  const std::vector<Outcome> portraits = RunFolder("portraits/", options);
  const std::vector<Outcome> studio = RunFolder("studio/", options);
  const std::vector<Outcome> everyday = RunFolder("everyday/", options);
  const std::vector<Outcome> scenes = RunFolder("scenes/", options);
  const std::vector<Outcome> studioLeft = RunFolder("studio/", options, -30);
  const std::vector<Outcome> studioRight = RunFolder("studio/", options, 30);
  if (!options.sheets.empty()) {
    std::filesystem::create_directories(options.sheets);
    std::vector<Picture> missed;
    for (const std::vector<Outcome>* folder : {&wild, &everyday, &scenes})
      for (const Outcome& o : *folder)
        if (!o.found && frontal(o)) missed.push_back(o.tile);
    SaveSheet(missed, 96, std::filesystem::path(options.sheets) / "missed-faces.png");
  }
  Figures figures;
  Limits& reached = figures.reached;
  reached.wild = Row("wild photographs", wild, [](const Outcome&) { return true; });
  reached.portraits = Row("frontal, portraits", portraits, frontal);
  Row("frontal, studio", studio, frontal);
  reached.everyday = Row("frontal, everyday", everyday, frontal);
  reached.scenes = Row("frontal, scenes", scenes, frontal);
  std::vector<Outcome> both = portraits;
  both.insert(both.end(), everyday.begin(), everyday.end());
  reached.halfProfiles = Row("half profiles, portraits and everyday", both,
                             [](const Outcome& o) { return IsPose(o, Pose::kHalfProfile); });
  reached.profiles = Row("profiles, portraits and everyday", both,
                         [](const Outcome& o) { return IsPose(o, Pose::kProfile); });

  std::vector<double> lumas;
  for (const Outcome& o : everyday)
    if (frontal(o)) lumas.push_back(o.luma);
  std::ranges::sort(lumas);
  const double quarter = lumas.empty() ? 0 : lumas[lumas.size() / 4];
  Row("frontal, everyday, darkest quarter", everyday,
      [&](const Outcome& o) { return frontal(o) && o.luma < quarter; });
  Row("frontal, everyday, the other three quarters", everyday,
      [&](const Outcome& o) { return frontal(o) && o.luma >= quarter; });

  // Every frontal face of every folder, in grey and colour pictures and by the darkest quarter.
  std::vector<Outcome> allFolders = wild;
  for (const std::vector<Outcome>* folder : {&portraits, &studio, &everyday, &scenes})
    allFolders.insert(allFolders.end(), folder->begin(), folder->end());
  std::vector<const Outcome*> frontals;
  for (const Outcome& o : allFolders)
    if (frontal(o)) frontals.push_back(&o);
  const double darkest = DarkestQuarter(frontals);
  Row("frontal, all folders", allFolders, frontal);
  reached.grey = Row("frontal, all folders, grey pictures", allFolders,
                     [&](const Outcome& o) { return frontal(o) && o.greyPicture; });
  Row("frontal, all folders, colour pictures", allFolders,
      [&](const Outcome& o) { return frontal(o) && !o.greyPicture; });
  reached.darkest = Row("frontal, all folders, darkest quarter", allFolders,
                        [&](const Outcome& o) { return frontal(o) && o.luma < darkest; });

  int placed = 0, frontalPortraits = 0;
  for (const Outcome& o : portraits) {
    if (!frontal(o)) continue;
    ++frontalPortraits;
    placed += o.eyesPlaced;
  }
  std::printf("| %-44s | %6d | %6.1f%% |\n", "frontal portraits, both eyes within 0.1",
              frontalPortraits, frontalPortraits ? 100.0 * placed / frontalPortraits : 0.0);
  const auto fits = [&](const char* name, const std::vector<Outcome>& outcomes) {
    Share share;
    for (const Outcome& o : outcomes)
      if (frontal(o) && o.found) share.Add(o.boxFits);
    std::printf("| %-44s | %6d | %6.1f%% |\n", name, share.count, share.percent());
    return share.percent();
  };
  reached.boxes = fits("found portraits, box within 0.15 and 1.3x", portraits);
  fits("found everyday, box within 0.15 and 1.3x", everyday);
  reached.turned = TurnedPortraits(options);
  reached.offRoll = OffRoll({{"wild photographs", &wild},
                             {"portraits", &portraits},
                             {"studio", &studio},
                             {"studio turned by -30 degrees", &studioLeft},
                             {"studio turned by 30 degrees", &studioRight},
                             {"everyday", &everyday},
                             {"scenes", &scenes}});
  reached.falseFaces = Backgrounds(options);
  if (options.funnel) {
    PrintFunnel("wild", wild, [](const Outcome&) { return true; });
    PrintFunnel("frontal, portraits", portraits, frontal);
    PrintFunnel("frontal, studio", studio, frontal);
    PrintFunnel("frontal, everyday", everyday, frontal);
    PrintFunnel("frontal, scenes", scenes, frontal);
    std::vector<Outcome> every = wild;
    for (const std::vector<Outcome>* folder : {&portraits, &studio, &everyday, &scenes})
      for (const Outcome& o : *folder)
        if (frontal(o)) every.push_back(o);
    PrintFunnel("all of them", every, [](const Outcome&) { return true; });
  }
  if (!options.flags.check) return 0;

  figures.Floor("wild photographs", reached.wild, kLimits.wild);
  figures.Floor("frontal, portraits", reached.portraits, kLimits.portraits);
  figures.Floor("frontal, everyday", reached.everyday, kLimits.everyday);
  figures.Floor("frontal, scenes", reached.scenes, kLimits.scenes);
  figures.Floor("half profiles", reached.halfProfiles, kLimits.halfProfiles);
  figures.Floor("profiles", reached.profiles, kLimits.profiles);
  figures.Floor("turned portraits, the weakest angle", reached.turned, kLimits.turned);
  figures.Floor("portrait boxes that fit", reached.boxes, kLimits.boxes);
  figures.Floor("frontal faces in grey pictures", reached.grey, kLimits.grey);
  figures.Floor("the darkest quarter of the frontal faces", reached.darkest, kLimits.darkest);
  if (reached.offRoll > kLimits.offRoll) {
    std::fprintf(stderr, "%d faces read more than %.0f degrees from their roll, more than %d\n",
                 reached.offRoll, kMostRollError, kLimits.offRoll);
    figures.ok = false;
  }
  if (reached.falseFaces > kLimits.falseFaces) {
    std::fprintf(stderr, "%.3f false faces a background, more than %.3f\n", reached.falseFaces,
                 kLimits.falseFaces);
    figures.ok = false;
  }
  return figures.ok ? 0 : 1;
}

}  // namespace
}  // namespace mirel::tools

int main(int argc, char** argv) {
  mirel::tools::Options options;
  CLI::App app("Measures face detection on the val split");
  mirel::tools::AddEvaluationFlags(app, options.flags,
                                   "Fail when the figures are outside their limits", true);
  bool heldOut = false;
  app.add_flag("--held-out", heldOut,
               "Measure on the train photographs that the cascades' trainer holds out, and on the "
               "train backgrounds");
  app.add_option("--limit", options.limit, "At most this many photographs of each folder");
  app.add_option("--turned", options.turnedLimit, "Portraits turned to every angle of the engine");
  app.add_option("--overlays", options.overlays,
                 "Draw the detections on some photographs into this folder");
  app.add_flag("--misses", options.misses, "List the frontal faces that were not found");
  app.add_flag("--funnel", options.funnel,
               "Tell where each missed face was lost and what admitted each false face");
  app.add_option("--speed", options.speed,
                 "Run the detector at this speed (-100..100) as the engine sets it up, outside "
                 "ZelDetectFaces")
      ->check(CLI::Range(-100, 100));
  app.add_option("--sheets", options.sheets,
                 "Draw contact sheets of the missed frontal faces and of the false faces here");
  return mirel::tools::RunEvaluation(app, argc, argv, [&] {
    if (heldOut) {
      options.flags.train = true;
      options.only = mirel::tools::HeldOutPhotographs();
    }
    return mirel::tools::Run(options);
  });
}
