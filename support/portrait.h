// A photograph with an engine and its faces, ready to be processed: the fixture of tests,
// evaluations and benchmarks.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mirel/engine.h"
#include "state/beautifier.h"
#include "support/dataset.h"
#include "support/frame.h"

namespace mirel::support {

struct LabelledPicture {
  Picture picture;
  std::vector<LabelledFace> faces;

  // Scaled, and turned clockwise about its centre, on a canvas of the scaled size.
  LabelledPicture Transformed(double scale, double degrees = 0) const;
};

LabelledPicture LoadLabelled(const LabelledFace& face);

// One of studio/, such as "042-smiling".
LabelledPicture LoadStudio(const std::string& name);

// A 4:3 picture of about this many megapixels, in which a studio face is a third of the height.
LabelledPicture BenchmarkPortrait(int megapixels = 12);

// Every feature off, with the recommended types, modes and colours.
EngineConfiguration PlainConfiguration();

// The same with the given features at one level.
EngineConfiguration ConfigurationWith(FeatureMask features, int level);

inline constexpr FeatureMask kAllFeatures = (1 << FEATURE_COUNT) - 1;

// What detection would report of a labelled face, without points.
EngineFace DetectedFace(const LabelledFace& label, int id, int width, int height);

// What detection does report of a labelled face, on an engine of its own: the first face that
// finds it, without points. Nothing when detection fails or misses it; throws when no engine can
// be made.
std::optional<EngineFace> FoundFace(const Frame& frame, const LabelledFace& label);

class Portrait {
 public:
  enum class Faces {
    kLabelled,  // Boxes, eyes and the 62 landmarks are the labels; the beautifier analyses them.
    kDetected,  // ZelDetectFaces and ZelAnalyzeFaces; there may be none.
  };

  // Throws when a call fails.
  explicit Portrait(const LabelledPicture& source, ImageFormat format = FORMAT_YUYV,
                    Faces faces = Faces::kLabelled, Heap& heap = DefaultHeap(), int padding = 0);
  Portrait(const Portrait&) = delete;
  Portrait& operator=(const Portrait&) = delete;
  ~Portrait();

  const Frame& original() const { return original_; }
  Engine* engine() const { return engine_; }
  Beautifier& beautifier() const;
  std::span<EngineFace> faces() const { return {faces_, static_cast<size_t>(count_)}; }

  // ZelProcess on all the faces.
  Status Process(Frame& frame, const EngineConfiguration& configuration) const;

  // The same on a copy of the original. Throws on an error.
  Frame Processed(const EngineConfiguration& configuration) const;

 private:
  void TakeLabels(const std::vector<LabelledFace>& labels, Heap& heap);

  Frame original_;
  Engine* engine_ = nullptr;
  EngineFace* faces_ = nullptr;
  int32_t count_ = 0;
};

}  // namespace mirel::support
