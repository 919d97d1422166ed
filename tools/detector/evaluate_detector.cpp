// Measures face detection through ZelDetectFaces on YUYV pictures of the val split:
//
//   evaluate_detector [--overlays FOLDER] [--limit N] [--train]
//
// and prints the table that the README keeps: frontal faces found in each folder, half profiles
// and profiles, portraits turned to each angle of the engine's list, the darkest quarter of the
// everyday faces, false faces on the backgrounds and eyes placed within 0.1 eye distances.
#include <omp.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numeric>

#include "mirel/engine.h"
#include "support/canvas.h"
#include "support/dataset.h"
#include "support/frame.h"

namespace mirel::tools {
namespace {

using namespace support;

constexpr int kEngineAngles[] = {0, 90, -90, 30, -30, 60, -60, 45, -45, 135, -135, 180};
constexpr double kMostEyeError = 0.1;   // Eye distances.
constexpr double kMostAngleError = 15;  // Degrees.

struct Options {
  Split split = Split::kVal;
  size_t limit = 0;         // Photographs of each folder; 0 for all.
  size_t turnedLimit = 60;  // Portraits turned to every angle.
  std::string overlays;
  bool misses = false;  // List the frontal faces that were not found.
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

  std::vector<EngineFace> Detect(const Picture& picture) {
    Frame frame(picture, FORMAT_YUYV);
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
  Engine* engine_ = nullptr;
};

Detector& ThreadDetector() {
  thread_local Detector detector;
  return detector;
}

struct Outcome {
  LabelledFace label;
  bool found = false;
  bool eyesPlaced = false;
  double angleError = 0;
  double luma = 0;  // Mean over the middle of the labelled square.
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
    outcome.angleError = std::abs(WrapDegrees(face.angle - label.roll));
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
  for (const LabelledFace& face : FacesIn(folder, options.split)) byFile[face.file].push_back(face);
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

std::vector<Outcome> RunFolder(std::string_view folder, const Options& options) {
  const auto photos = Photographs(folder, options);
  std::vector<std::vector<Outcome>> outcomes(photos.size());
#pragma omp parallel for schedule(dynamic)
  for (size_t i = 0; i < photos.size(); ++i) {
    Picture picture = LoadPhotograph(photos[i].first);
    const std::vector<EngineFace> faces = ThreadDetector().Detect(picture);
    for (const LabelledFace& label : photos[i].second) {
      Outcome outcome = Judge(label, faces);
      outcome.luma = MiddleLuma(picture, label);
      outcomes[i].push_back(outcome);
    }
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

// Found share of the outcomes that `keep` selects, as a row of the table.
template <typename Keep>
double Row(const char* name, const std::vector<Outcome>& outcomes, Keep keep) {
  int count = 0, found = 0;
  for (const Outcome& outcome : outcomes) {
    if (!keep(outcome)) continue;
    ++count;
    found += outcome.found;
  }
  const double share = count ? 100.0 * found / count : 0;
  std::printf("| %-44s | %6d | %6.1f%% |\n", name, count, share);
  return share;
}

bool IsPose(const Outcome& outcome, Pose pose) { return outcome.label.pose() == pose; }

void TurnedPortraits(const Options& options) {
  std::vector<std::pair<std::string, LabelledFace>> portraits;
  for (const LabelledFace& face : FacesIn("portraits/", options.split))
    if (face.pose() == Pose::kFrontal) portraits.push_back({face.file, face});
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
      const double degrees = kEngineAngles[a];
      const double radians = degrees * std::numbers::pi / 180;
      const int side = static_cast<int>(std::ceil(std::abs(picture.width * std::cos(radians)) +
                                                  std::abs(picture.height * std::sin(radians))));
      const int other = static_cast<int>(std::ceil(std::abs(picture.width * std::sin(radians)) +
                                                   std::abs(picture.height * std::cos(radians))));
      const Similarity map{
          {picture.width / 2.0, picture.height / 2.0}, {side / 2.0, other / 2.0}, 1, degrees};
      const Picture turned = Warp(picture, map, side, other);
      LabelledFace label = portraits[i].second.Transformed(map);
      outcomes[a][i] = Judge(label, ThreadDetector().Detect(turned));
    }
  }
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
  }
}

void Backgrounds(const Options& options) {
  std::vector<std::string> files;
  for (const Background& background : support::Backgrounds())
    if (background.split == options.split) files.push_back(background.file);
  if (options.limit && files.size() > 4 * options.limit) files.resize(4 * options.limit);
  std::vector<int> counts(files.size());
  std::vector<std::map<std::pair<int, int>, int>> kinds(files.size());  // (view, angle) -> faces
#pragma omp parallel for schedule(dynamic)
  for (size_t i = 0; i < files.size(); ++i) {
    Picture picture = LoadPhotograph(files[i]);
    const std::vector<EngineFace> faces = ThreadDetector().Detect(picture);
    counts[i] = static_cast<int>(faces.size());
    for (const EngineFace& face : faces) ++kinds[i][{face.view, face.angle}];
    if (!options.overlays.empty() && !faces.empty() && i % 8 == 0) {
      Draw(picture, faces, {});
      std::string name = files[i];
      std::ranges::replace(name, '/', '-');
      SavePicture(picture, std::filesystem::path(options.overlays) / (name + ".png"));
    }
  }
  const int total = std::accumulate(counts.begin(), counts.end(), 0);
  if (options.misses) {
    std::map<std::pair<int, int>, int> all;
    for (const auto& k : kinds)
      for (const auto& [key, n] : k) all[key] += n;
    for (const auto& [key, n] : all)
      std::fprintf(stderr, "false faces of view %d at %d degrees: %d\n", key.first, key.second, n);
  }
  std::printf("| %-44s | %6zu | %7.3f | false faces per background\n", "backgrounds", files.size(),
              files.empty() ? 0.0 : 1.0 * total / files.size());
}

int Run(const Options& options) {
  if (!HaveFaces()) return kExitSkipped;
  if (!options.overlays.empty()) std::filesystem::create_directories(options.overlays);
  std::printf("| %-44s | %6s | %7s |\n|---|---|---|\n", "faces", "count", "found");
  const auto frontal = [](const Outcome& o) {
    return IsPose(o, Pose::kFrontal) || o.label.pose() == Pose::kUnknown;
  };
  const std::vector<Outcome> portraits = RunFolder("portraits/", options);
  const std::vector<Outcome> studio = RunFolder("studio/", options);
  const std::vector<Outcome> everyday = RunFolder("everyday/", options);
  const std::vector<Outcome> scenes = RunFolder("scenes/", options);
  Row("frontal, portraits", portraits, frontal);
  Row("frontal, studio", studio, frontal);
  Row("frontal, everyday", everyday, frontal);
  Row("frontal, scenes", scenes, frontal);
  std::vector<Outcome> both = portraits;
  both.insert(both.end(), everyday.begin(), everyday.end());
  Row("half profiles, portraits and everyday", both,
      [](const Outcome& o) { return IsPose(o, Pose::kHalfProfile); });
  Row("profiles, portraits and everyday", both,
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

  int placed = 0, frontals = 0;
  for (const Outcome& o : portraits) {
    if (!frontal(o)) continue;
    ++frontals;
    placed += o.eyesPlaced;
  }
  std::printf("| %-44s | %6d | %6.1f%% |\n", "frontal portraits, both eyes within 0.1", frontals,
              frontals ? 100.0 * placed / frontals : 0.0);
  TurnedPortraits(options);
  Backgrounds(options);
  return 0;
}

}  // namespace
}  // namespace mirel::tools

int main(int argc, char** argv) {
  mirel::tools::Options options;
  CLI::App app("Measures face detection on the val split");
  bool train = false;
  app.add_flag("--train", train, "Measure on the train split instead");
  app.add_option("--limit", options.limit, "At most this many photographs of each folder");
  app.add_option("--turned", options.turnedLimit, "Portraits turned to every angle of the engine");
  app.add_option("--overlays", options.overlays,
                 "Draw the detections on some photographs into this folder");
  app.add_flag("--misses", options.misses, "List the frontal faces that were not found");
  CLI11_PARSE(app, argc, argv);
  if (train) options.split = mirel::support::Split::kTrain;
  return mirel::tools::Run(options);
}
