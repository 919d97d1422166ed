// The positive windows of the cascades, cut from the labelled faces of the train split, and the
// images that their negatives are mined from.
#include "tools/detector/training_material.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>

#include "detector/cascade/cascade.h"
#include "tools/detector/degradations.h"

namespace mirel::tools {
namespace {

using support::LabelledFace;
using support::Pose;
using support::Random;
using support::Similarity;
using support::Vec2;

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
  // The windows that the scan's grid and its confirmation ring place round a face.
  const double side = size * random.LogUniform(1 / options.sizeJitter, options.sizeJitter);
  const double middle = 1 + (size - 1) / 2.0;
  const Vec2 shift = {random.Uniform(-options.shift, options.shift) * face.side,
                      random.Uniform(-options.shift, options.shift) * face.side};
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
  const Vec2 eyes[2] = {map(face.leftEye), map(face.rightEye)};
  Degrade(patch, eyes, pair.pose == Pose::kFrontal, options.degrade, random);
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

// A face of the analysis copy, of any view, and what lies round it, turned by 180 degrees give or
// take the roll that the upright cascades take: its hair, brows and eyes, read upside down, look
// much like eyes, cheeks and a dark chin, most of all on a face turned to one side. The square is
// 1.8 sides, so that the windows round the face and over its upper part lie in it.
NegativeImage UpsideDown(const LumaImage& analysis, const LabelledFace& face, Random& random) {
  const int side = static_cast<int>(std::lround(1.8 * face.side));
  const double middle = (side - 1) / 2.0;
  const Similarity map{face.centre, {middle, middle}, 1, 180 + random.Uniform(-20, 20) - face.roll};
  return {Resample(analysis, map, side, side, false), {}, false};
}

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
  for (const LabelledFace& face : support::WildFaces()) {
    if (face.split != support::Split::kTrain) continue;
    (face.ignored ? photos.bystanders : photos.faces)[face.file].push_back(face);
  }
  return photos;
}

// The wild photographs have no yaw: their faces are the frontal ones that a detector finds.
Pose PoseOf(const LabelledFace& face) { return face.IsIn("wild/") ? Pose::kFrontal : face.pose(); }

// Whether the face belongs to the cascade, and, for the side views, whether to mirror it so that
// it looks the way the cascade's positive view does.
bool Takes(const PairSpec& pair, const LabelledFace& face, bool* mirror, Random& random) {
  if (PoseOf(face) != pair.pose) return false;
  // Half profiles look to the picture's left, as the side pre-test takes the positive view;
  // its profile test tells the sides apart too seldom, so profiles look either way.
  *mirror = pair.pose == Pose::kHalfProfile ? *face.yaw > 0 : random.Chance(0.5);
  return true;
}

// Side views and the wild photographs are rarer: more windows of each.
int Copies(const PairSpec& pair, const LabelledFace& face, const Options& options) {
  if (face.IsIn("wild/")) return options.wildCopies;
  return pair.pose == Pose::kFrontal ? options.copies : 2 * options.copies;
}

}  // namespace

// The scales that a 320 x 240 frame scans.
const ScalePlan& FramePlan() {
  static const ScalePlan plan = BuildScalePlan(320, 240);
  return plan;
}

std::vector<LabelledFace> HeldOutFaces(uint32_t every) {
  std::vector<LabelledFace> held;
  size_t index = 0;
  for (const auto& [file, faces] : TrainPhotos().faces) {
    if (every > 0 && index++ % every == 0) held.insert(held.end(), faces.begin(), faces.end());
  }
  return held;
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
        for (int c = 0; c < Copies(kPairs[p], face, options); ++c) {
          positives[p].push_back(FaceWindow(picture, face, kPairs[p], mirror, options, random));
          positives[p].back().group = static_cast<uint32_t>(f);
        }
      }
    }
    double factor = 1;
    const LumaImage analysis = AnalysisCopy(picture, &factor);
    for (const LabelledFace& face : faces) {
      if (face.pose() != Pose::kFrontal || face.IsIn("wild/")) continue;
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
    Random turns(options.seed + 7, static_cast<uint32_t>(f));
    std::vector<NegativeImage> upsideDown;
    for (const LabelledFace& face : faces) {
      const LabelledFace small = face.Transformed({{0, 0}, {0, 0}, factor, 0});
      if (options.upsideDown > 0 && small.side >= 24)
        upsideDown.push_back(UpsideDown(analysis, small, turns));
    }
    Material& material = byPhoto[f];
    material.upsideDown = std::move(upsideDown);
    material.positives = std::move(positives);
    material.eyePositives = std::move(eyes);
    material.eyeNegatives = std::move(eyeNegatives);
    // Every wild photograph: they hold the rooms, streets and prints that real faces are in.
    if (f % photoStride == 0 || files[f].starts_with("wild/")) {
      NegativeImage negative{analysis, {}, true};
      for (const auto* list :
           {&faces,
            photos.bystanders.contains(files[f]) ? &photos.bystanders.at(files[f]) : nullptr}) {
        if (!list) continue;
        for (const LabelledFace& face : *list)
          negative.faces.push_back({face.centre * factor, face.side * factor});
      }
      material.negatives.push_back(std::move(negative));
    }
    if (++done % 2000 == 0)
      std::fprintf(stderr, "  %d of %zu photographs\n", done.load(), files.size());
  }
  Material material;
  for (Material& photo : byPhoto) {
    for (size_t p = 0; p < std::size(kPairs); ++p)
      for (Sample& sample : photo.positives[p]) material.positives[p].push_back(std::move(sample));
    for (Sample& sample : photo.eyePositives) material.eyePositives.push_back(std::move(sample));
    for (NegativeImage& n : photo.eyeNegatives) material.eyeNegatives.push_back(std::move(n));
    for (NegativeImage& n : photo.negatives) material.negatives.push_back(std::move(n));
    for (NegativeImage& n : photo.upsideDown) material.upsideDown.push_back(std::move(n));
  }
  size_t backgrounds = 0;
  for (const support::Background& background : support::Backgrounds()) {
    if (background.split != support::Split::kTrain) continue;
    const support::Picture picture = support::LoadPhotograph(background.file);
    material.negatives.push_back({AnalysisCopy(picture, nullptr), {}, true});
    ++backgrounds;
  }
  std::printf("%zu photographs, %zu backgrounds, %zu eye patches, %zu faces upside down\n",
              files.size(), backgrounds, material.eyeNegatives.size(), material.upsideDown.size());
  return material;
}

}  // namespace mirel::tools
