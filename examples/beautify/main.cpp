// Beautifies the faces of one photograph, through the library's public headers alone.
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>

#include "mirel/engine.h"
#include "settings.h"
#include "support/canvas.h"
#include "support/frame.h"

namespace {

using namespace mirel::support;

constexpr int kMinImageSide = 64;
constexpr int kDrawnPoints = 68;
constexpr PreprocessConfig kCorrection = {.exposureStrength = 160, .whiteBalanceStrength = 160};

struct Options {
  std::string input;
  std::string output;
  std::vector<std::string> settings;
  bool correct = false;
  bool points = false;
};

// The picture in RGBA, its frame in YUYV, and the frame in RGBA before and after the faces are
// beautified, whose difference is carried into the picture.
constexpr int64_t kBytesPerPixel = 4 + 2 + 4 + 4;
// The engine's own, at most, and what the program and its libraries take beside the picture.
constexpr int64_t kBytesBeside = 16 << 20;

// The library running out of memory is told as the program's own running out is.
void Check(int32_t result, const char* step) {
  if (result >= 0) return;
  if (result == STATUS_OUT_OF_MEMORY) throw std::bad_alloc();
  throw std::runtime_error(std::string(step) + " failed: error " + std::to_string(result));
}

std::string OutOfMemory(const PictureOutOfMemory& picture) {
  const int64_t megabytes =
      (int64_t{picture.width} * picture.height * kBytesPerPixel + kBytesBeside + (1 << 20) - 1) >>
      20;
  return "out of memory: a picture of " + std::to_string(picture.width) + " x " +
         std::to_string(picture.height) + " pixels needs about " + std::to_string(megabytes) +
         " MB";
}

// An engine, and the faces that it finds in a frame.
class FaceFinder {
 public:
  FaceFinder() { Check(ZelEngineCreate(&engine_), "creating the engine"); }
  FaceFinder(const FaceFinder&) = delete;
  FaceFinder& operator=(const FaceFinder&) = delete;
  ~FaceFinder() {
    ZelDestroyFaceSet(engine_, faces_, count_);
    ZelDestroy(engine_);
  }

  Engine* engine() const { return engine_; }

  std::span<EngineFace> Detect(const Frame& frame) {
    if (std::min(frame.width(), frame.height()) >= kMinImageSide) {
      Check(ZelDetectFaces(engine_, frame.image(), &faces_, &count_), "face detection");
    }
    return {faces_, static_cast<size_t>(count_)};
  }

 private:
  Engine* engine_ = nullptr;
  EngineFace* faces_ = nullptr;
  int32_t count_ = 0;
};

void PrintFace(const EngineFace& face, const EngineConfiguration& configuration) {
  const Point classes = face.internalPoints ? face.internalPoints[face.pointCount] : Point{};
  const char* age = classes.x == AGE_CHILD    ? "child"
                    : classes.x == AGE_ADULT  ? "adult"
                    : classes.x == AGE_SENIOR ? "senior"
                                              : "age unknown";
  const char* gender = classes.y == GENDER_FEMALE ? ", female"
                       : classes.y == GENDER_MALE ? ", male"
                                                  : "";
  std::printf("face %d: %d x %d at (%d, %d), roll %d, view %d, looks: %s%s%s\n", face.id,
              face.rect.width, face.rect.height, face.rect.x, face.rect.y, face.angle, face.view,
              age, gender, DescribeSettings(configuration).c_str());
}

// Skin toning, and smoothing in mode 2, reach all the skin of the picture. This takes them out of
// a face's configuration and into `shared`, unless an earlier face has put its own there.
void MoveWholePictureFeatures(EngineConfiguration& own, EngineConfiguration& shared) {
  const int toning = std::exchange(own.skinToningLevel, 0);
  if (shared.skinToningLevel == 0) {
    shared.skinToningLevel = toning;
    shared.skinToningMode = own.skinToningMode;
    shared.skinToningType = own.skinToningType;
    shared.foundationColor = own.foundationColor;
  }
  const int smoothing = own.skinSmoothingMode == 2 ? std::exchange(own.skinSmoothingLevel, 0) : 0;
  if (shared.skinSmoothingLevel == 0) {
    shared.skinSmoothingLevel = smoothing;
    shared.skinSmoothingMode = own.skinSmoothingMode;
    shared.skinSmoothingType = own.skinSmoothingType;
  }
}

// Tells which features of one ZelProcess call the library left undone, in the words of the status
// that it gave. Where it says only that some had nothing to apply, each is tried alone on a frame
// of the picture as it was given, made when first needed.
class UndoneFeatures {
 public:
  UndoneFeatures(Engine* engine, const Picture& given) : engine_(engine), given_(given) {}

  void Say(const char* who, int32_t status, std::span<EngineFace> faces,
           const EngineConfiguration& configuration) {
    if (status != STATUS_NOT_APPLICABLE && status != STATUS_PARTLY_APPLIED) return;
    std::vector<std::string> levels = LevelsOn(configuration);
    if (status == STATUS_PARTLY_APPLIED) levels = TriedAlone(levels, faces, configuration);
    if (levels.empty()) return;
    std::string names;
    for (const std::string& level : levels) names += (names.empty() ? "" : ", ") + level;
    std::printf("%snot done, %s: %s\n", who,
                status == STATUS_NOT_APPLICABLE ? "too small" : "nothing to apply", names.c_str());
  }

 private:
  std::vector<std::string> TriedAlone(const std::vector<std::string>& levels,
                                      std::span<EngineFace> faces,
                                      const EngineConfiguration& configuration) {
    if (!trial_) trial_.emplace(given_, FORMAT_YUYV);
    std::vector<std::string> undone;
    for (const std::string& level : levels) {
      const EngineConfiguration alone = WithLevelAlone(configuration, level);
      const int32_t status = ZelProcess(engine_, trial_->image(), faces.data(),
                                        static_cast<int32_t>(faces.size()), &alone);
      Check(status, "processing");
      if (status == STATUS_NOT_APPLICABLE || status == STATUS_PARTLY_APPLIED) {
        undone.push_back(level);
      }
    }
    return undone;
  }

  Engine* engine_;
  const Picture& given_;
  std::optional<Frame> trial_;
};

// `given` is the frame as RGBA before any face is beautified.
void Beautify(Engine* engine, Frame& frame, const Picture& given, std::span<EngineFace> faces,
              const Options& options) {
  EngineImage* image = frame.image();
  const int count = static_cast<int>(faces.size());
  if (options.correct) {
    Check(ZelPreprocess(engine, image, faces.data(), count, &kCorrection), "correction");
  }
  Check(ZelAnalyzeFaces(engine, image, faces.data(), count), "face analysis");
  std::vector<EngineConfiguration> configurations(count);
  Check(ZelGetRecommendedConfigurations(engine, image, faces.data(), count, configurations.data()),
        "the recommendation");

  UndoneFeatures undone(engine, given);
  EngineConfiguration shared = {};
  for (int i = 0; i < count; ++i) {
    for (const std::string& setting : options.settings) ApplySetting(setting, configurations[i]);
    PrintFace(faces[i], configurations[i]);
    if (count > 1) MoveWholePictureFeatures(configurations[i], shared);
    const int32_t status = ZelProcess(engine, image, &faces[i], 1, &configurations[i]);
    Check(status, "processing");
    undone.Say("  ", status, faces.subspan(i, 1), configurations[i]);
  }
  if (count > 1) {
    const int32_t status = ZelProcess(engine, image, faces.data(), count, &shared);
    Check(status, "processing");
    undone.Say("every face, across the picture: ", status, faces, shared);
  }
}

// Only the difference is carried over, so that the way through YUV 4:2:2 costs the photograph
// nothing and untouched pixels stay exactly as they were.
void AddChange(const Picture& before, const Picture& after, Picture& picture) {
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    for (uint8_t Rgba::*channel : {&Rgba::r, &Rgba::g, &Rgba::b}) {
      const int change = after.pixels[i].*channel - before.pixels[i].*channel;
      picture.pixels[i].*channel = std::clamp(picture.pixels[i].*channel + change, 0, 255);
    }
  }
}

void DrawFace(const EngineFace& face, Picture& picture) {
  const double size = std::max(1.0, face.rect.width / 200.0);
  DrawBox(picture, face.rect, kYellow, size);
  for (int i = 0; i < std::min(face.pointCount, kDrawnPoints); ++i) {
    const Point point = face.internalPoints[i];
    if (point.x != 0 || point.y != 0) DrawDot(picture, ToVec2(point), size, kGreen);
  }
  for (const Point eye : {face.leftEye, face.rightEye}) DrawDot(picture, ToVec2(eye), size, kRed);
}

// The result is written to a file beside OUT first; an interruption removes it. The copy of its
// name lives as long as the program.
std::string gPartialName;
const char* gPartialFile = nullptr;

void RemovePartialFile(int signal) {
  if (gPartialFile != nullptr) unlink(gPartialFile);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// The signals that end a program unless it handles them, which others send or limits raise: a
// pipe on stdout whose reader has gone raises SIGPIPE when a line reaches it.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,
                                  SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};

// A signal that the program was started with ignored, as under nohup, stays ignored.
void RemovePartialFileOn(int signal) {
  struct sigaction action = {};
  sigaction(signal, nullptr, &action);
  if (action.sa_handler == SIG_IGN) return;
  action.sa_handler = RemovePartialFile;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(signal, &action, nullptr);
}

void BeautifyPicture(Picture& picture, const PictureMetadata& metadata, const Options& options,
                     PictureFile& output) {
  Frame frame(picture, FORMAT_YUYV);
  FaceFinder finder;
  const std::span<EngineFace> faces = finder.Detect(frame);
  if (!faces.empty()) {
    const Picture before = frame.ToPicture();
    Beautify(finder.engine(), frame, before, faces, options);
    AddChange(before, frame.ToPicture(), picture);
  }
  if (options.points) {
    for (const EngineFace& face : faces) DrawFace(face, picture);
  }
  output.Commit(picture, metadata);
  gPartialFile = nullptr;
  std::printf(faces.empty() ? "no face found; wrote the picture as it was to %s\n" : "wrote %s\n",
              options.output.c_str());
}

void Run(const Options& options) {
  // What is wrong with the options, or with OUT, is said before any work is done.
  EngineConfiguration trial = {};
  for (const std::string& setting : options.settings) ApplySetting(setting, trial);
  if (!CanSavePicture(options.output)) throw std::invalid_argument("OUT must end in .png or .jpg");
  for (const int signal : kEndingSignals) RemovePartialFileOn(signal);
  PictureFile output(options.output);
  gPartialName = output.partial().string();
  gPartialFile = gPartialName.c_str();

  PictureMetadata metadata;
  Picture picture = LoadPicture(options.input, metadata);
  try {
    BeautifyPicture(picture, metadata, options, output);
  } catch (const std::bad_alloc&) {
    throw PictureOutOfMemory(picture.width, picture.height);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app("Gives each face of a photograph its recommended beautification.", "beautify");
  app.add_option("IN", options.input, "A JPEG or PNG file")->required();
  app.add_option("OUT", options.output, "The result, ending in .png or .jpg")->required();
  app.add_option("--set", options.settings, "Overrides a setting for every face; may be repeated")
      ->type_name("NAME=VALUE")
      ->allow_extra_args(false);
  app.add_flag("--correct", options.correct, "Corrects exposure and white balance first");
  app.add_flag("--points", options.points, "Draws the faces' boxes and points");
  app.footer(
      "OUT keeps the metadata of IN when both are JPEG or both PNG: a JPEG's APPn markers (EXIF,\n"
      "XMP, ICC profile and others) and comments, a PNG's colour, EXIF, pixel size and text "
      "chunks.\n"
      "The EXIF orientation says 1, since the pixels are turned upright, and the EXIF thumbnail,\n"
      "which would show the picture as it was, is dropped. A PNG without alpha is written as RGB.\n"
      "A CMYK JPEG is read as RGB, without the ICC profile of its inks.\n"
      "Features that the library leaves undone on a face are said, with why; the run succeeds.\n"
      "\nSettings (a level of 0 is off):" +
      ListSettings());

  try {
    app.parse(argc, argv);
    Run(options);
    return 0;
  } catch (const CLI::Success& help) {
    return app.exit(help);
  } catch (const PictureOutOfMemory& error) {
    std::fprintf(stderr, "beautify: %s\n", OutOfMemory(error).c_str());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "beautify: %s\n", error.what());
    return 1;
  }
}
