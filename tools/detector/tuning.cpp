/*
 * Scores a set of quantisation settings by running the whole still detection on held-out pictures,
 * and climbs towards the settings worth most. LoadTuningSet prepares the pictures once, with their
 * faces mapped into the pixels of the engine's copy. For a candidate mapping, QuantisePairs turns
 * the real cascades into integer ones, TrialCascades lays those out as the detector reads them,
 * and Measure detects on the pictures in parallel and sums the tallies into shares.
 * SearchScoreMapping repeats that for neighbouring mappings and keeps the better one. The tables
 * that the detector reads belong to the TrialCascades, which must therefore outlive the
 * measurement.
 */
#include "tools/detector/tuning.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "base/heap.h"
#include "detector/detector.h"
#include "engine/analysis_copy.h"
#include "engine/face_detection.h"
#include "mirel/detector.h"
#include "support/canvas.h"
#include "support/dataset.h"
#include "support/frame.h"
#include "support/random.h"
#include "tools/detector/training_material.h"

namespace mirel::tools {
namespace {

using support::LabelledFace;
using support::Picture;

// The engine's copy of the picture; `factor` from the picture to the copy.
Image CopyOf(const Picture& picture, double* factor) {
  const support::Frame frame(picture, FORMAT_YUYV);
  Image copy;
  // On failure the factor stays as the caller set it and the image comes back empty, which is how
  // LoadTuningSet recognises photographs to drop. On success a picture of 1600 x 1200 with a copy
  // of 320 x 240 gives 0.2.
  if (MakeAnalysisCopy(DefaultHeap(), *frame.image(), kDetectorSide, copy) != Status::kOk)
    return {};
  *factor = static_cast<double>(std::max(copy.width, copy.height)) /
            std::max(picture.width, picture.height);
  return copy;
}

void AddFaces(TuningPicture& picture, const std::vector<LabelledFace>& faces,
              const support::Similarity& map) {
  for (const LabelledFace& face : faces) picture.faces.push_back(face.Transformed(map));
}

// The photograph scaled so that its largest face is 14 to 30 pixels in the copy of the
// background that it is drawn into, at a random place.
Picture DrawSmall(const Picture& photograph, const std::vector<LabelledFace>& faces,
                  const Picture& background, support::Random& random, support::Similarity* map) {
  // Ignored faces don't set the size. If there are no others, the divisor below falls back to 1,
  // and with a background of ordinary size the factor exceeds 1 and nothing is drawn.
  double largest = 0;
  for (const LabelledFace& face : faces)
    if (!face.ignored) largest = std::max(largest, face.side);
  const double copyFactor = 320.0 / std::max(background.width, background.height);
  // For example, a background 1280 wide shrinks by 0.25 in its copy, so a face meant to be 20
  // pixels there must be 80 in the background. If it is 400 in the photograph, the factor is 0.2.
  const double factor = random.LogUniform(14, 30) / copyFactor / std::max(largest, 1.0);
  // The photograph is never enlarged. The empty picture tells the caller to skip this one, and the
  // map is then left unset.
  if (factor >= 1) return {};
  Picture canvas = background;
  const Picture small = support::Scale(photograph, factor);
  // The braces evaluate x before y, so a given seed yields the same place. A picture at least as
  // large as the canvas along an axis starts at 0 there.
  const Point corner = {static_cast<int>(random.Below(std::max(1, canvas.width - small.width))),
                        static_cast<int>(random.Below(std::max(1, canvas.height - small.height)))};
  // The map works on pixel centres, so the photograph's outer edge lies at -0.5 and must land on
  // the edge of the pasted picture. With corner x 100 and factor 0.2, -0.5 goes to 99.5 and 399.5
  // to 179.5.
  support::Paste(small, corner, canvas);
  *map = {{-0.5, -0.5}, {corner.x - 0.5, corner.y - 0.5}, factor, 0};
  return canvas;
}

// The engine's still detection with the given cascades, in the copy's pixels.
std::vector<Rect> Detect(const TuningPicture& picture, const detector::CascadePair* cascades) {
  // A new detector for each call lets the threads of Measure run side by side without sharing one.
  // Failure to create or run it gives no boxes, which counts as missed faces on a photograph and
  // as no false faces on a background.
  DetectorPtr detector;
  if (CreateRequestDetector(DefaultHeap(), detector) != Status::kOk) return {};
  // Must come before the run, which is to use these cascades in place of the built-in ones. The
  // pointer is borrowed, so the caller keeps the tables alive.
  detector::ObjectOf(*detector).window.cascades = cascades;
  std::vector<Rect> boxes;
  if (RunOnCopy(*detector, picture.copy, 0) != Status::kOk) return boxes;
  const FaceDetectorOps& ops = *detector->ops;
  for (DetectorFace* face = ops.nextFace(detector.get(), nullptr); face != nullptr;
       face = ops.nextFace(detector.get(), face))
    boxes.push_back(face->box);
  return boxes;
}

struct Tally {
  int faces = 0;
  int found = 0;
  int fitted = 0;  // Found by a box that fits.
  int smallFaces = 0;
  int smallFound = 0;
  int falseFaces = 0;
};

// Counts from the faces' side: one box may find several faces, and boxes that find none are not
// counted here. False faces come from the backgrounds alone.
void Judge(const TuningPicture& picture, const std::vector<Rect>& boxes, Tally& tally) {
  for (const LabelledFace& face : picture.faces) {
    const auto finder =
        std::ranges::find_if(boxes, [&](const Rect& box) { return face.IsFoundBy(box); });
    const bool found = finder != boxes.end();
    (picture.small ? tally.smallFaces : tally.faces) += 1;
    (picture.small ? tally.smallFound : tally.found) += found;
    // The fit is judged on the first box that finds the face, even if a later one would fit
    // better. Faces drawn small don't enter this share.
    if (!picture.small && found) tally.fitted += face.IsFittedBy(*finder);
  }
}

}  // namespace

// Pair p uses slot 2p for its scan and 2p + 1 for its refinement. The pairs point into this
// object's own vectors, which is why it can't be copied. Entries without a cascade stay zeroed.
TrialCascades::TrialCascades(const std::vector<IntegerCascade>& pairs) {
  lookups_.resize(pairs.size());
  for (size_t p = 0; p < pairs.size() && p < detector::kCascadePairs; ++p) {
    const IntegerCascade& cascade = pairs[p];
    std::vector<int> offset(cascade.tables.size());
    // Joins the tables in scan order and notes where each starts. The refinement shares them
    // through the same offsets, so its learners must be among the scan's. All tables must be in
    // before Lay takes pointers, since a later insertion could move them.
    for (const int k : cascade.scan.learners) {
      offset[k] = static_cast<int>(lookups_[p].size());
      lookups_[p].insert(lookups_[p].end(), cascade.tables[k].begin(), cascade.tables[k].end());
    }
    Lay(cascade, cascade.scan, 2 * p, offset, lookups_[p].data());
    Lay(cascade, cascade.refine, 2 * p + 1, offset, lookups_[p].data());
    // Taken after Lay has filled the slots, as growing them could move their data. The last
    // threshold serves as the cascade's final one, so an order must have at least one learner.
    pairs_[p].scan = {{rects_[2 * p].data(), uint32_t(rects_[2 * p].size()), census_[2 * p].data(),
                       uint32_t(census_[2 * p].size())},
                      cascade.scan.thresholds.back(),
                      cascade.scan.scoreScale};
    pairs_[p].refine = {{rects_[2 * p + 1].data(), uint32_t(rects_[2 * p + 1].size()),
                         census_[2 * p + 1].data(), uint32_t(census_[2 * p + 1].size())},
                        cascade.refine.thresholds.back(),
                        cascade.refine.scoreScale};
  }
}

void TrialCascades::Lay(const IntegerCascade& cascade, const IntegerOrder& order, size_t slot,
                        const std::vector<int>& offset, const int16_t* lookups) {
  // The position in the order, not the learner's number, decides the type: the first
  // kFaceRectClassifiers become rectangle classifiers and the rest census ones. QuantisePairs
  // passes the same constant to Quantise, and the two must agree.
  for (size_t s = 0; s < order.learners.size(); ++s) {
    const int k = order.learners[s];
    const Feature& f = cascade.features[k];
    if (s < detector::kFaceRectClassifiers) {
      rects_[slot].push_back(
          {order.thresholds[s], f.kind, f.x, f.y, f.w, f.h, f.shift, {0, 0}, lookups + offset[k]});
    } else {
      census_[slot].push_back({order.thresholds[s], f.kind, f.x, f.y, 0, lookups + offset[k]});
    }
  }
}

// `every` should be the value used in training, or the cascades are judged on faces they have
// learned from.
TuningSet LoadTuningSet(uint32_t every, uint32_t seed) {
  std::map<std::string, std::vector<LabelledFace>> byFile;
  for (const LabelledFace& face : HeldOutFaces(every)) byFile[face.file].push_back(face);
  std::vector<std::string> backgrounds;
  for (const support::Background& background : support::Backgrounds())
    if (background.split == support::Split::kTrain) backgrounds.push_back(background.file);

  // The map orders the photographs by file name, so index i, which seeds the random numbers below,
  // means the same photograph on each run. The vector gives the parallel loop access by index.
  const std::vector<std::pair<std::string, std::vector<LabelledFace>>> photos(byFile.begin(),
                                                                              byFile.end());
  TuningSet set;
  // Sized beforehand so that iteration i writes just its own slots, 2i for the whole photograph
  // and 2i + 1 for the one drawn small, with no locking.
  set.photographs.resize(2 * photos.size());
  set.backgrounds.resize(backgrounds.size());
#pragma omp parallel for schedule(dynamic, 4)
  for (size_t i = 0; i < photos.size(); ++i) {
    support::Random random(seed, static_cast<uint32_t>(i));
    const Picture photograph = support::LoadPhotograph(photos[i].first);
    double factor = 1;
    TuningPicture& whole = set.photographs[2 * i];
    whole.copy = CopyOf(photograph, &factor);
    AddFaces(whole, photos[i].second, {{0, 0}, {0, 0}, factor, 0});
    const Picture background =
        support::LoadPhotograph(backgrounds[random.Below(backgrounds.size())]);
    support::Similarity map;
    const Picture small = DrawSmall(photograph, photos[i].second, background, random, &map);
    // The second slot keeps its empty copy and is erased after the loop.
    if (small.width == 0) continue;
    TuningPicture& drawn = set.photographs[2 * i + 1];
    drawn.copy = CopyOf(small, &factor);
    drawn.small = true;
    // Joins two maps, from photograph to background and from there to the copy, so both the target
    // point and the scale are multiplied. With scale 0.2 and factor 0.25, a face of 400 pixels
    // becomes one of 20.
    AddFaces(drawn, photos[i].second, {map.from, map.to * factor, map.scale * factor, 0});
  }
#pragma omp parallel for schedule(dynamic, 8)
  for (size_t i = 0; i < backgrounds.size(); ++i) {
    double factor = 1;
    set.backgrounds[i].copy = CopyOf(support::LoadPhotograph(backgrounds[i]), &factor);
  }
  std::erase_if(set.photographs, [](const TuningPicture& p) { return !p.copy; });
  std::printf("Tuning on %zu held-out pictures and %zu backgrounds\n", set.photographs.size(),
              set.backgrounds.size());
  return set;
}

TuningScore Measure(const TuningSet& set, const detector::CascadePair* cascades) {
  const size_t photographs = set.photographs.size();
  // One tally for each picture, photographs first and backgrounds after them, so that threads
  // write to separate entries and the sums need no lock.
  std::vector<Tally> tallies(photographs + set.backgrounds.size());
#pragma omp parallel for schedule(dynamic, 4)
  for (size_t i = 0; i < tallies.size(); ++i) {
    const bool background = i >= photographs;
    const TuningPicture& picture =
        background ? set.backgrounds[i - photographs] : set.photographs[i];
    const std::vector<Rect> boxes = Detect(picture, cascades);
    if (background) {
      tallies[i].falseFaces = static_cast<int>(boxes.size());
    } else {
      Judge(picture, boxes, tallies[i]);
    }
  }
  Tally all;
  for (const Tally& t : tallies) {
    all.faces += t.faces;
    all.found += t.found;
    all.fitted += t.fitted;
    all.smallFaces += t.smallFaces;
    all.smallFound += t.smallFound;
    all.falseFaces += t.falseFaces;
  }
  // The fit is a share of the faces found, not of all faces, so a mapping that finds fewer isn't
  // charged twice. The lower bound of 1 turns an empty group into 0 instead of a division by zero.
  return {1.0 * all.found / std::max(all.faces, 1),
          1.0 * all.smallFound / std::max(all.smallFaces, 1),
          1.0 * all.fitted / std::max(all.found, 1),
          1.0 * all.falseFaces / std::max<size_t>(set.backgrounds.size(), 1)};
}

std::vector<IntegerCascade> QuantisePairs(const std::vector<RealCascade>& cascades,
                                          const ScoreMapping& mapping) {
  std::vector<IntegerCascade> pairs;
  // The cascades must come in the order of kPairs and be no more than it holds, as the index alone
  // ties them to their base, pose and score.
  for (size_t p = 0; p < cascades.size(); ++p) {
    const PairSpec& pair = kPairs[p];
    const bool small = pair.base == 14;
    const bool side = pair.pose != support::Pose::kFrontal && mapping.sideMiss > 0;
    // The scale multiplies the pair's median score: at a largeScale of 1.25, 90 becomes 112.5 and
    // the profile's 30 becomes 37.5. The 14-pixel base takes precedence in choosing the miss rate,
    // then a side view with its own rate, then largeMiss.
    QuantiseGoal goal{400,
                      pair.medianScore * (small ? mapping.smallScale : mapping.largeScale),
                      0.03,
                      0,
                      0,
                      small  ? mapping.smallMiss
                      : side ? mapping.sideMiss
                             : mapping.largeMiss,
                      mapping.earlyMiss};
    goal.report = false;
    pairs.push_back(
        Quantise(cascades[p], pair.name, pair.id, detector::kFaceRectClassifiers, goal));
  }
  return pairs;
}

namespace {

// Leaves out sideMiss, which the search carries along from its start without moving it.
void Report(const char* what, const ScoreMapping& m, const TuningScore& score) {
  std::printf(
      "  %-8s miss %.3f / %.3f, scale x%.2f / x%.2f, early %.3f: found %.1f%%, drawn small "
      "%.1f%%, boxes that fit %.1f%%, %.3f false faces a background\n",
      what, m.smallMiss, m.largeMiss, m.smallScale, m.largeScale, m.earlyMiss, 100 * score.found,
      100 * score.smallFound, 100 * score.boxesFit, score.falseFaces);
}

TuningScore Try(const std::vector<RealCascade>& cascades, const TuningSet& set,
                const ScoreMapping& mapping) {
  const TrialCascades trial(QuantisePairs(cascades, mapping));
  return Measure(set, trial.pairs());
}

}  // namespace

ScoreMapping SearchScoreMapping(const std::vector<RealCascade>& cascades, const TuningSet& set,
                                const ScoreMapping& reference, const ScoreMapping& start,
                                double budget, double fitLoss) {
  const TuningScore referenceScore = Try(cascades, set, reference);
  Report("reference", reference, referenceScore);
  // The floor is relative to the reference: if 90% of its boxes fit and the loss is 0.02, a
  // mapping is penalised below 88%.
  const double leastFit = referenceScore.boxesFit - fitLoss;
  ScoreMapping best = start;
  TuningScore bestScore = Try(cascades, set, best);
  Report("start", best, bestScore);
  // Strictly better, so a tie keeps the earlier mapping and ends a climb. With a budget of 0.04,
  // 0.05 false faces a background cost 0.015 + 0.1 = 0.115 of recall.
  const auto better = [&](const TuningScore& s) {
    return s.Worth(budget, leastFit) > bestScore.Worth(budget, leastFit);
  };
  // Each setting in turn, up and down by a step that halves when neither way helps.
  struct Axis {
    double ScoreMapping::*field;
    double step;
    double least;
    double most;
    bool multiply;
  };
  const Axis axes[] = {{&ScoreMapping::smallScale, 1.25, 0.2, 4, true},
                       {&ScoreMapping::largeScale, 1.25, 0.3, 4, true},
                       {&ScoreMapping::largeMiss, 0.04, 0.01, 0.4, false},
                       {&ScoreMapping::smallMiss, 0.04, 0.01, 0.4, false},
                       {&ScoreMapping::earlyMiss, 0.01, 0.0, 0.05, false}};
  // A step along an axis, smaller in the second round.
  const auto step = [](const Axis& axis, int round, int direction, double& value) {
    // A scale of 1 goes to 1.25 or 0.8 in the first round and to 1.125 or about 0.89 in the
    // second; a miss rate of 0.17 goes to 0.21 or 0.13, then to 0.19 or 0.15. The value is changed
    // even when it leaves the range, so the caller must then discard it.
    value = axis.multiply ? value * std::pow(1 + (axis.step - 1) / (round + 1), direction)
                          : value + direction * axis.step / (round + 1);
    return value >= axis.least && value <= axis.most;
  };
  for (int round = 0; round < 2; ++round) {
    bool moved = false;
    for (const Axis& axis : axes) {
      for (const int direction : {1, -1}) {
        ScoreMapping trial = best;
        // Refers into the trial, so later steps move the trial while `best` keeps the last mapping
        // accepted.
        double& value = trial.*axis.field;
        if (!step(axis, round, direction, value)) continue;
        TuningScore score = Try(cascades, set, trial);
        Report("tried", trial, score);
        if (!better(score)) continue;
        // Further the same way while that helps.
        do {
          best = trial;
          bestScore = score;
          moved = true;
          if (!step(axis, round, direction, value)) break;
          score = Try(cascades, set, trial);
          Report("tried", trial, score);
        } while (better(score));
        // Once one direction has helped, the other isn't tried in this round.
        break;
      }
    }
    if (!moved && round > 0) break;
  }
  Report("chosen", best, bestScore);
  return best;
}

}  // namespace mirel::tools
