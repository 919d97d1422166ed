/*
 * Runs the engine's operations on a portrait of each size and prints either a table of times and
 * heap peaks or a digest of their results. A Subject holds what the runs at one size and format
 * share: the frame, an engine that has analysed it and one for operations that start earlier. Each
 * run gets its own Trial, which copies the frame, times the calls passed to Time and feeds the
 * results to a digest if it has one. Operations must keep their preparation and recording outside
 * Time, or these are counted as the engine's work.
 */
#include "bench/table.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mirel/engine.h"
#include "support/digest.h"
#include "support/portrait.h"
#include "support/test_heap.h"

namespace mirel::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLevel = 200;

using support::Digest;

struct EngineDeleter {
  void operator()(Engine* engine) const { ZelDestroy(engine); }
};

// An engine on a heap of its own, so that the heap's peak is what this engine held.
struct Station {
  // Aborts when no engine can be made, so the operations can use the engine without testing for
  // null.
  Station() {
    Engine* made = nullptr;
    if (ZelEngineCreate2(&heap, &made) != STATUS_OK) std::abort();
    engine.reset(made);
  }

  // Declared before the engine, so that it is destroyed after it: ZelDestroy still needs the heap.
  support::TestHeap heap{std::nullopt};
  std::unique_ptr<Engine, EngineDeleter> engine;
};

// Owns the face array that an engine call writes through the two public members, and gives it back
// to the same engine, which must outlive the set. It cannot be copied, since two copies would give
// back one array twice.
class FaceSet {
 public:
  explicit FaceSet(Engine* engine) : engine_(engine) {}
  FaceSet(const FaceSet&) = delete;
  FaceSet& operator=(const FaceSet&) = delete;
  ~FaceSet() { ZelDestroyFaceSet(engine_, faces, count); }

  EngineFace* faces = nullptr;
  int32_t count = 0;

 private:
  Engine* engine_;
};

// Counts the first plane alone, which for packed YUYV is the whole frame: 4000 by 3000 pixels at a
// stride of 8000 are 24,000,000 bytes. A format with separate chroma planes would be counted
// short. The cast comes first so that the product is not computed in int.
size_t FrameBytes(const support::Frame& frame) {
  const EngineImage& image = *frame.image();
  return static_cast<size_t>(image.planes[0].stride) * image.height;
}

bool Detects(ImageFormat format) { return format != FORMAT_YUV444P; }

// The portrait at one size, and two engines: one that has detected and analysed it for the
// operations that follow analysis, and one that starts afresh each time.
struct Subject {
  // Delegates so that the portrait is made once for both frames of the other constructor; the
  // temporary lasts until that one returns.
  Subject(int megapixels, ImageFormat format)
      : Subject(megapixels, support::BenchmarkPortrait(megapixels).picture, format) {}
  Subject(int megapixels, const support::Picture& picture, ImageFormat format)
      : original(picture, format) {
    Engine* engine = analysed.engine.get();
    // For 4:4:4, detection runs on a YUYV frame of the same picture. The faces still fit the
    // original, which has the same size, and the analysis then reads the original format.
    const support::Frame detected(picture, Detects(format) ? format : ImageFormat{FORMAT_YUYV});
    int32_t code = ZelDetectFaces(engine, detected.image(), &faces.faces, &faces.count);
    if (code == STATUS_OK)
      code = ZelAnalyzeFaces(engine, original.image(), faces.faces, faces.count);
    if (code != STATUS_OK) {
      std::fprintf(stderr, "The portrait of %d MP in %s was not detected and analysed: %d.\n",
                   megapixels, support::FormatName(format), code);
      std::exit(1);
    }
    uint32_t size = 0;
    const uint32_t width = original.width();
    // Called twice: with no buffer it gives the size, and then it fills a buffer of that size.
    engine->ops->exportState(engine, width, faces.faces, faces.count, nullptr, &size);
    state.resize(size);
    if (engine->ops->exportState(engine, width, faces.faces, faces.count, state.data(), &size) !=
        STATUS_OK) {
      std::abort();
    }
    recommended.resize(faces.count);
    if (ZelGetRecommendedConfigurations(engine, original.image(), faces.faces, faces.count,
                                        recommended.data()) != STATUS_OK) {
      std::abort();
    }
  }

  support::Frame original;
  // The order of these members matters. The face set takes its engine from this station, so it
  // must be built after it and is destroyed before it.
  Station analysed;
  FaceSet faces{analysed.engine.get()};
  // Operations that begin with detection, and the import, run here, so that they leave the
  // analysed engine as it was.
  Station fresh;
  std::vector<uint8_t> state;                    // Exported from `analysed`.
  std::vector<EngineConfiguration> recommended;  // For each face, as `analysed` recommends.
};

// One run of an operation on a fresh copy of the frame.
class Trial {
 public:
  // Copies the original outside the timing. An operation may change its frame in place, and the
  // next run must not start from the result. The digest may be null, and nothing is recorded then.
  Trial(Subject& of, Digest* digest) : subject(of), frame(of.original), digest_(digest) {}

  // Times `call`, which gives a result code, and notes the most memory that `station` held.
  template <typename Call>
  int32_t Time(Station& station, Call&& call) {
    // Resets the peak just before the call, so that an earlier operation's higher peak does not
    // count.
    station.heap.ResetPeak();
    const Clock::time_point start = Clock::now();
    const int32_t code = call();
    // Adds to the time so far, and the peak keeps the larger value, so several calls in one trial
    // would count together.
    elapsed_ += Clock::now() - start;
    peak_ = std::max(peak_, station.heap.peakBytes());
    return code;
  }

  // Hashes the bytes as they lie in memory, so a value that holds a pointer must not be passed:
  // its bytes would differ from run to run.
  template <typename T>
  void Record(std::span<const T> values) {
    if (digest_ != nullptr) digest_->Add(values.data(), values.size_bytes());
  }
  template <typename T>
  void Record(const T& value) {
    Record(std::span(&value, 1));
  }
  void RecordFaces(const FaceSet& set);
  // The frame as the operation left it, every component of it.
  void RecordFrame() {
    if (digest_ != nullptr) digest_->AddFrame(frame);
  }

  double milliseconds() const {
    return std::chrono::duration<double, std::milli>(elapsed_).count();
  }
  size_t peakBytes() const { return peak_; }

  Subject& subject;
  support::Frame frame;

 private:
  Digest* digest_;
  Clock::duration elapsed_{};
  size_t peak_ = 0;
};

// Records the fields one by one, because the face holds pointers to its points; the points are
// recorded by their contents instead. The order of the calls is part of the digest.
void Trial::RecordFaces(const FaceSet& set) {
  for (const EngineFace& face : std::span(set.faces, set.count)) {
    Record(face.id);
    Record(face.rect);
    Record(face.angle);
    Record(face.view);
    // The unnamed array lasts until the end of this statement, which is enough because Record
    // reads it at once.
    Record(std::span<const Point>({face.leftEye, face.rightEye, face.mouth}));
    Record(face.faceFeatures);
    if (face.points != nullptr) Record(std::span<const Point>(face.points, face.pointCount));
    // With the classes after the points.
    if (face.internalPoints != nullptr) {
      // This array has one entry more than pointCount, the last one holding the classes.
      Record(std::span<const Point>(face.internalPoints, face.pointCount + 1));
    }
  }
}

// The values give the order of running. FromDetection counts through them and uses first - 1, so a
// new step must go in its place in the sequence.
enum Step { kDetect, kAnalyze, kRecommend };

// Runs the steps from detection to `last` on the fresh engine, and times those from `first`.
int32_t FromDetection(Trial& trial, Step first, Step last) {
  Station& station = trial.subject.fresh;
  Engine* engine = station.engine.get();
  EngineImage* image = trial.frame.image();
  // Destroyed when the function returns, after the faces are recorded and outside the timing.
  FaceSet set(engine);
  std::vector<EngineConfiguration> configurations;
  const auto run = [&](int from, int to) {
    int32_t code = STATUS_OK;
    // Stops at the first step that fails and returns its code. With `to` below `from` it runs
    // nothing and returns STATUS_OK.
    for (int step = from; step <= to && code == STATUS_OK; ++step) {
      if (step == kDetect) {
        code = ZelDetectFaces(engine, image, &set.faces, &set.count);
      } else if (step == kAnalyze) {
        code = ZelAnalyzeFaces(engine, image, set.faces, set.count);
      } else {
        configurations.resize(set.count);
        code = ZelGetRecommendedConfigurations(engine, image, set.faces, set.count,
                                               configurations.data());
      }
    }
    return code;
  };
  // The untimed steps. For kAnalyze to kAnalyze this runs detection, and the next line times
  // analysis alone. For kDetect to kRecommend it is run(0, -1), which does nothing, and all three
  // steps are timed.
  int32_t code = run(kDetect, first - 1);
  if (code == STATUS_OK) code = trial.Time(station, [&] { return run(first, last); });
  trial.RecordFaces(set);
  // Empty, and so adds nothing to the digest, when the recommendation was not reached.
  trial.Record(std::span<const EngineConfiguration>(configurations));
  return code;
}

int32_t RecommendAfterAnalysis(Trial& trial) {
  Subject& subject = trial.subject;
  // Allocated before the timing, as the number of faces is already known here; in FromDetection it
  // is known only after detection, within the run.
  std::vector<EngineConfiguration> configurations(subject.faces.count);
  const int32_t code = trial.Time(subject.analysed, [&] {
    return ZelGetRecommendedConfigurations(subject.analysed.engine.get(), trial.frame.image(),
                                           subject.faces.faces, subject.faces.count,
                                           configurations.data());
  });
  trial.Record(std::span<const EngineConfiguration>(configurations));
  return code;
}

// Records nothing itself: its result is the changed frame, which PrintDigests adds after each
// operation. The same holds for Process and RecommendedRetouch.
int32_t Preprocess(Trial& trial) {
  Subject& subject = trial.subject;
  const PreprocessConfig config = {255, 255};
  return trial.Time(subject.analysed, [&] {
    return ZelPreprocess(subject.analysed.engine.get(), trial.frame.image(), subject.faces.faces,
                         subject.faces.count, &config);
  });
}

int32_t Grades(Trial& trial) {
  Subject& subject = trial.subject;
  int32_t grades[2] = {};
  const int32_t code = trial.Time(subject.analysed, [&] {
    return ZelComputeExposureAndWBGrades(subject.analysed.engine.get(), trial.frame.image(),
                                         subject.faces.faces, subject.faces.count, &grades[0],
                                         &grades[1]);
  });
  trial.Record(std::span<const int32_t>(grades));
  return code;
}

int32_t Process(Trial& trial, FeatureMask features) {
  Subject& subject = trial.subject;
  // Built outside the timing, with the same level for each feature in the mask.
  const EngineConfiguration configuration = support::ConfigurationWith(features, kLevel);
  return trial.Time(subject.analysed, [&] {
    return ZelProcess(subject.analysed.engine.get(), trial.frame.image(), subject.faces.faces,
                      subject.faces.count, &configuration);
  });
}

// The retouch that the engine recommends for the first face, as an application would apply it.
int32_t RecommendedRetouch(Trial& trial) {
  Subject& subject = trial.subject;
  // With no faces there is no recommendation, and the code makes the run count as failed.
  // Otherwise the first face's configuration is applied to the whole set.
  if (subject.recommended.empty()) return STATUS_NOT_APPLICABLE;
  return trial.Time(subject.analysed, [&] {
    return ZelProcess(subject.analysed.engine.get(), trial.frame.image(), subject.faces.faces,
                      subject.faces.count, &subject.recommended.front());
  });
}

int32_t ExportState(Trial& trial) {
  Subject& subject = trial.subject;
  Engine* engine = subject.analysed.engine.get();
  const uint32_t width = trial.frame.width();
  std::vector<uint8_t> blob;
  // Times both calls, the one that asks for the size and the one that writes, with the allocation
  // between them. The blob is an ordinary vector and not on the engine's heap, so it does not add
  // to the peak.
  const int32_t code = trial.Time(subject.analysed, [&] {
    uint32_t size = 0;
    const int32_t measured = engine->ops->exportState(engine, width, subject.faces.faces,
                                                      subject.faces.count, nullptr, &size);
    if (measured != STATUS_OK) return measured;
    blob.resize(size);
    return engine->ops->exportState(engine, width, subject.faces.faces, subject.faces.count,
                                    blob.data(), &size);
  });
  trial.Record(std::span<const uint8_t>(blob));
  return code;
}

int32_t ImportState(Trial& trial) {
  Subject& subject = trial.subject;
  Engine* engine = subject.fresh.engine.get();
  const std::vector<uint8_t>& blob = subject.state;
  // The fresh engine makes these faces from state that the other engine exported, so it is also
  // the one that takes them back.
  FaceSet set(engine);
  const int32_t code = trial.Time(subject.fresh, [&] {
    return engine->ops->importState(engine, blob.data(), static_cast<uint32_t>(blob.size()),
                                    trial.frame.width(), &set.faces, &set.count);
  });
  trial.RecordFaces(set);
  return code;
}

// `run` returns a result code and is expected to time its own calls through the trial; a run that
// never reaches Time counts as 0 ms.
struct Operation {
  std::string name;
  std::function<int32_t(Trial&)> run;
  bool detects = false;  // Starts from detection, which takes the YUV formats but 4:4:4.
};

struct Feature {
  FeatureMask mask;
  const char* name;
};

// The order here is the order of the rows, and --only matches these names. The row "all seventeen"
// has its number written out, so it must be changed with the length of this list.
constexpr Feature kFeatures[] = {
    {FEATURE_SKIN_SMOOTHING, "skin smoothing"},
    {FEATURE_SKIN_TONING, "skin toning"},
    {FEATURE_BLEMISH, "blemish removal"},
    {FEATURE_DEFLASH, "deflash"},
    {FEATURE_EYES_ENHANCEMENT, "eyes enhancement"},
    {FEATURE_EYES_ENLARGEMENT, "eyes enlargement"},
    {FEATURE_CATCHLIGHT, "catchlight"},
    {FEATURE_EYE_CIRCLES, "eye circles"},
    {FEATURE_EYESHADOW, "eyeshadow"},
    {FEATURE_EYELINER, "eyeliner"},
    {FEATURE_MASCARA, "mascara"},
    {FEATURE_LIPSTICK, "lipstick"},
    {FEATURE_LIPLINER, "lip-liner"},
    {FEATURE_LIP_SHARPENING, "lip sharpening"},
    {FEATURE_TEETH_WHITENING, "teeth whitening"},
    {FEATURE_BLUSH, "blush"},
    {FEATURE_FACE_SLIMMING, "face slimming"},
};

std::vector<Operation> AllOperations() {
  std::vector<Operation> operations = {
      {"ZelDetectFaces", [](Trial& t) { return FromDetection(t, kDetect, kDetect); }, true},
      {"ZelAnalyzeFaces", [](Trial& t) { return FromDetection(t, kAnalyze, kAnalyze); }, true},
      {"detection and analysis", [](Trial& t) { return FromDetection(t, kDetect, kAnalyze); },
       true},
      {"ZelGetRecommendedConfigurations", RecommendAfterAnalysis},
      {"detection to a configuration",
       [](Trial& t) { return FromDetection(t, kDetect, kRecommend); }, true},
      {"ZelPreprocess", Preprocess},
      {"ZelComputeExposureAndWBGrades", Grades},
  };
  for (const Feature& feature : kFeatures) {
    // Copies the mask into the stored function, which is run long after the loop variable is gone.
    operations.push_back({std::string("ZelProcess: ") + feature.name,
                          [mask = feature.mask](Trial& t) { return Process(t, mask); }});
  }
  operations.push_back({"ZelProcess: the recommended retouch", RecommendedRetouch});
  operations.push_back(
      {"ZelProcess: all seventeen", [](Trial& t) { return Process(t, support::kAllFeatures); }});
  operations.push_back({"state export", ExportState});
  operations.push_back({"state import", ImportState});
  return operations;
}

// Matches case and all, anywhere in the name: "eye" keeps five rows, from eyes enhancement to
// eyeliner. An empty text is found in every name and keeps them all.
std::vector<Operation> Operations(std::string_view only) {
  std::vector<Operation> operations = AllOperations();
  std::erase_if(operations, [&](const Operation& operation) {
    return operation.name.find(only) == std::string::npos;
  });
  return operations;
}

struct Figure {
  double milliseconds = 0;
  size_t peakBytes = 0;
  int32_t code = STATUS_OK;
};

// Needs at least one value, which main ensures by refusing fewer than one repetition. Of five
// values it gives the third smallest, and of four also the third, with no averaging. It takes a
// copy because nth_element reorders.
double Median(std::vector<double> values) {
  std::ranges::nth_element(values, values.begin() + values.size() / 2);
  return values[values.size() / 2];
}

// Gives the median of the times but the highest of the peaks. A failed run does not end the loop:
// its time is kept among the others, and the last failing code is what the row reports.
Figure Measure(Subject& subject, const Operation& operation, int repetitions) {
  Figure figure;
  std::vector<double> times;
  for (int n = 0; n < repetitions; ++n) {
    Trial trial(subject, nullptr);
    const int32_t code = operation.run(trial);
    if (code != STATUS_OK) figure.code = code;
    times.push_back(trial.milliseconds());
    figure.peakBytes = std::max(figure.peakBytes, trial.peakBytes());
  }
  figure.milliseconds = Median(std::move(times));
  return figure;
}

// The yardstick: a memcpy of the frame's bytes.
double CopyMilliseconds(const support::Frame& frame, int repetitions) {
  const size_t bytes = FrameBytes(frame);
  const uint8_t* source = frame.image()->planes[0].data;
  // The vector fills itself with zeros, so its memory has been written to before the first timed
  // copy.
  std::vector<uint8_t> target(bytes);
  std::vector<double> times;
  for (int n = 0; n < repetitions; ++n) {
    const Clock::time_point start = Clock::now();
    std::memcpy(target.data(), source, bytes);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return Median(std::move(times));
}

std::string Load() {
  double load[3] = {};
  // The three figures are averages over 1, 5 and 15 minutes; a high load warns that the times may
  // be disturbed.
  if (getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

constexpr int kNameWidth = 36;

// The results at one size. `figures` has one entry for each operation, in the order of the rows,
// and is indexed by row when printing.
struct Column {
  int megapixels;
  double pixels;
  double frameMegabytes;
  double copyMilliseconds;
  std::vector<Figure> figures;
};

// Each size takes 22 characters in the heading, the subheading, the copy row and the rows of
// PrintTimes, so these formats must change together.
void PrintHeader(const std::vector<Column>& columns) {
  std::printf("%-*s", kNameWidth, "");
  for (const Column& column : columns)
    std::printf(" | %4d MP  %7.1f MB", column.megapixels, column.frameMegabytes);
  if (columns.size() > 1) std::printf(" | time per pixel");
  std::printf("\n%-*s", kNameWidth, "operation");
  for (size_t i = 0; i < columns.size(); ++i) std::printf(" | %8s %10s", "ms", "peak MB");
  // Names the pairs of neighbouring sizes: 1, 12 and 48 give 1:12 and 12:48, and a single size
  // gives none.
  for (size_t i = 1; i < columns.size(); ++i) {
    std::printf(" %*s%d:%d", i == 1 ? 3 : 1, "", columns[i - 1].megapixels, columns[i].megapixels);
  }
  std::printf("\n%-*s", kNameWidth, "copy the frame (memcpy)");
  for (const Column& column : columns) std::printf(" | %8.2f %10s", column.copyMilliseconds, "");
  std::printf("\n");
}

// Each time over the pixels, as a multiple of the same at the size before.
void PrintGrowth(const std::vector<Column>& columns, size_t row) {
  for (size_t i = 1; i < columns.size(); ++i) {
    const Column& before = columns[i - 1];
    const Column& after = columns[i];
    // 10 ms at 1 million pixels and 180 ms at 12 million are 10 and 15 ms per million, which
    // prints 1.50. A value of 1.00 means that the time grows as the pixels do.
    const double growth = (after.figures[row].milliseconds / after.pixels) /
                          (before.figures[row].milliseconds / before.pixels);
    std::printf(" %*s%5.2f", i == 1 ? 3 : 1, "", growth);
  }
}

bool PrintTimes(const TableOptions& options) {
  const std::vector<Operation> operations = Operations(options.only);
  const std::string loadBefore = Load();
  std::vector<Column> columns;
  for (const int megapixels : options.megapixels) {
    // Lives for one pass of the loop, so the frames and engines of one size are gone before the
    // next is set up; the column keeps only numbers.
    Subject subject(megapixels, FORMAT_YUYV);
    Column column = {megapixels,
                     double(subject.original.width()) * subject.original.height(),
                     FrameBytes(subject.original) / 1e6,
                     CopyMilliseconds(subject.original, std::max(options.repetitions, 5)),
                     {}};
    for (const Operation& operation : operations) {
      column.figures.push_back(Measure(subject, operation, options.repetitions));
    }
    columns.push_back(std::move(column));
  }

  // Printed only after all the measuring, so the second Load() gives the load at its end.
  std::printf(
      "A YUYV portrait whose face is a third of the height; medians of %d runs; "
      "load averages %s before and %s after.\nThe last columns give the time per pixel as a "
      "multiple of the same at the size before.\n\n",
      options.repetitions, loadBefore.c_str(), Load().c_str());
  PrintHeader(columns);
  bool succeeded = true;
  for (size_t row = 0; row < operations.size(); ++row) {
    std::printf("%-*s", kNameWidth, operations[row].name.c_str());
    for (const Column& column : columns) {
      const Figure& figure = column.figures[row];
      std::printf(" | %8.2f %10.2f", figure.milliseconds, figure.peakBytes / 1e6);
    }
    PrintGrowth(columns, row);
    // A second pass over the columns, so that failures stand at the end of the row and leave the
    // figures aligned.
    for (const Column& column : columns) {
      const int32_t code = column.figures[row].code;
      if (code == STATUS_OK) continue;
      std::printf("  gave %d at %d MP", code, column.megapixels);
      succeeded = false;
    }
    std::printf("\n");
  }
  return succeeded;
}

// Runs each operation once, for each size and format, and prints its line straight away. Two
// builds can be compared by comparing their output.
bool PrintDigests(const TableOptions& options) {
  bool succeeded = true;
  for (const int megapixels : options.megapixels) {
    for (const ImageFormat format : support::kBeautifierFormats) {
      Subject subject(megapixels, format);
      for (const Operation& operation : Operations(options.only)) {
        // Only the operations that start from detection are left out for 4:4:4; the others use the
        // faces that the subject already has.
        if (operation.detects && !Detects(format)) continue;
        Digest digest;
        Trial trial(subject, &digest);
        const int32_t code = operation.run(trial);
        // Added after the operation's own records, so the digest covers both what the call
        // returned and what it did to the frame.
        trial.RecordFrame();
        std::printf("%3d MP  %-7s  %-*s %016llx %d\n", megapixels, support::FormatName(format),
                    kNameWidth, operation.name.c_str(),
                    static_cast<unsigned long long>(digest.value()), code);
        // A failure is remembered but does not stop the remaining lines.
        succeeded = succeeded && code == STATUS_OK;
      }
    }
  }
  return succeeded;
}

}  // namespace

// Returns false when an operation gave a code other than STATUS_OK, which main turns into exit
// code 1.
bool PrintTable(const TableOptions& options) {
  return options.digests ? PrintDigests(options) : PrintTimes(options);
}

}  // namespace mirel::bench
