// The material of the cascades' training: positive windows of the faces and eyes of the train
// photographs, and the images to mine negatives from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/dataset.h"
#include "tools/detector/negative_mining.h"
#include "tools/detector/samples.h"

namespace mirel::tools {

// The trainer's settings, from its command line.
struct Options {
  std::string output = "src/detector/cascade/cascade_data.cpp";
  uint32_t seed = 1;
  int copies = 2;  // Positives of each face for each cascade.
  int negativePhotos = 2500;
  size_t eyePositives = 40000;
  std::string sheets;         // Where to draw some positives of each cascade.
  double dim = 0.25;          // Share of the windows taken from dim frames.
  double blur = 0.25;         // Share of the positives from small pictures that were enlarged.
  double degrade = 0.4;       // Share of the positives with the faults of real photographs.
  double shift = 0.04;        // Of a positive window from the face's centre, at most, in sides.
  double sizeJitter = 1.08;   // Of a positive window's size, at most, as a factor either way.
  int wildCopies = 10;        // Positives of each face of the wild photographs for each cascade.
  uint32_t holdOutEvery = 8;  // Photographs whose faces set the early thresholds.
  double earlyMiss = 0.01;    // Of those faces, rejected by the early thresholds.
  double heldOutMiss = 0.17;  // Of those faces, rejected by the whole cascade.
  double sideMiss = 0;        // The same for the side views' cascades; 0: heldOutMiss.
  std::string cache;          // Where the boosted cascades are kept, to be quantised again.
  double falseFaceBudget = 0.04;  // A train background, through the whole detection.
  double smallMiss = 0.17;        // Where the search of the score mapping starts...
  double smallScale = 1;
  double largeScale = 1;
  double boxFitLoss = 0.02;  // ...and how much less often its boxes may fit the faces.
  bool neighbours = false;   // Mine the accepted neighbours of accepted negatives too.
  double upsideDown = 0;     // Of the 22-pixel frontal cascade's mining, on faces upside down.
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
  support::Pose pose;
  double medianScore = 90;  // Of a training positive's window; profiles pass more non-faces.
};

// In the order of CascadePairIndex. The tilted cascades hold faces turned counter-clockwise:
// they run unmirrored at 330 and 315 degrees.
inline constexpr PairSpec kPairs[] = {
    {"SmallFrontal", 14, 7, 0, 14, support::Pose::kFrontal},
    {"Frontal", 22, 4, 0, 14, support::Pose::kFrontal},
    {"Tilt30", 22, 5, -30, 15, support::Pose::kFrontal},
    {"Tilt45", 22, 6, -45, 8, support::Pose::kFrontal},
    {"HalfProfile", 22, 9, 0, 12, support::Pose::kHalfProfile},
    {"Profile", 22, 13, 0, 12, support::Pose::kProfile, 30},
};

// The scales of the eye windows.
inline constexpr uint32_t kEyeScales[] = {1390, 1243, 1097, 1024};

// The scales that a 320 x 240 frame scans.
const ScalePlan& FramePlan();

// The positives of each pair and of the eyes, and the images to mine each kind of negative from.
struct Material {
  std::vector<std::vector<Sample>> positives{std::size(kPairs)};
  std::vector<Sample> eyePositives;
  std::vector<NegativeImage> negatives;
  std::vector<NegativeImage> eyeNegatives;
  // The faces of the train photographs and what lies round them, turned upside down: nothing
  // in them is an upright face.
  std::vector<NegativeImage> upsideDown;
};

// The faces of the train photographs that the face cascades hold out: those of every
// `every`-th photograph, in the order in which the material is gathered.
std::vector<support::LabelledFace> HeldOutFaces(uint32_t every);

// Gathers the material from the train photographs and backgrounds on the threads of OpenMP, in an
// order that does not depend on their number.
Material Gather(const Options& options);

}  // namespace mirel::tools
