// Measures what the lip effects and deflash change where they must not: the teeth of smiles that
// show them, under lipstick, and the background of the studio portraits, under deflash.
//
// Teeth are the pixels that teeth whitening brightens and that were bright and nearly grey; a tooth
// is painted when lipstick moves its U or V by more than kPaintedChroma. The background is what
// lies farther than kFaceMargin eye distances from the labelled points of the face, to which the
// brows raised by kForehead eye distances add the forehead.
//
// Where the points give the inner lips, an open smile is one whose labelled opening is over
// kOpenSmile of the mouth's width. Against those labels it measures how often the opening that
// analysis finds is under kFoundShare of the labelled one, how much of the labelled teeth (bright,
// nearly grey pixels inside the labelled opening) lipstick paints at kLevel, and how much of the
// lip beside the labelled opening it colours at kFullLevel.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "support/portrait.h"
#include "tools/support/evaluation.h"

namespace mirel::tools {
namespace {

using namespace support;

constexpr int kLevel = 150;
constexpr int kFullLevel = 255;
constexpr double kOpenSmile = 0.1;
constexpr double kFoundShare = 1.0 / 3;
// A closed mouth's labelled opening is under kClosedMouth of its width; analysis opens it when it
// finds an opening over kOpenSmile.
constexpr double kClosedMouth = 0.03;
constexpr int kGreyChroma = 16;
constexpr int kToothLuma = 110;
constexpr int kPaintedChroma = 6;
// A smile shows its teeth when this share of the squared eye distance is teeth.
constexpr double kShownTeeth = 0.01;
constexpr int kFewestTeeth = 30;
constexpr double kMouthReach = 0.7;  // Eye distances round the labelled mouth.
constexpr double kFaceMargin = 0.3;
constexpr double kForehead = 0.6;
constexpr int kBackgroundTolerance = 3;
constexpr double kStudioTurns[] = {-30, -15, 0, 15, 30};

struct Options {
  EvaluationFlags flags;
  bool deflash = false;
  bool labelled = false;
  bool faults = false;
  std::string sheets;
  std::string only;
  double degrees = 0;
};

struct Subject {
  LabelledFace face;
  double degrees = 0;
  std::string group;
};

int ChromaMove(const Frame& before, const Frame& after, int x, int y) {
  return std::max(std::abs(after.sample(1, x, y) - before.sample(1, x, y)),
                  std::abs(after.sample(2, x, y) - before.sample(2, x, y)));
}

int LargestMove(const Frame& before, const Frame& after, int x, int y) {
  return std::max(std::abs(after.luma(x, y) - before.luma(x, y)), ChromaMove(before, after, x, y));
}

bool IsNearGrey(const Frame& frame, int x, int y) {
  return std::abs(frame.sample(1, x, y) - 128) < kGreyChroma &&
         std::abs(frame.sample(2, x, y) - 128) < kGreyChroma;
}

Rect MouthBox(const LabelledFace& face, const Frame& frame) {
  const double reach = kMouthReach * face.EyeDistance();
  const Point corner = Round(face.mouth - Vec2{reach, reach});
  const int side = static_cast<int>(2 * reach) + 1;
  return Intersect({corner.x, corner.y, side, side}, {0, 0, frame.width(), frame.height()});
}

// Whether a pixel lies inside the polygon through the places.
bool IsInside(const std::vector<Vec2>& outline, Point pixel) {
  bool inside = false;
  Vec2 a = outline.back();
  for (const Vec2 b : outline) {
    inside ^= (a.y > pixel.y) != (b.y > pixel.y) &&
              pixel.x < a.x + (pixel.y - a.y) * (b.x - a.x) / (b.y - a.y);
    a = b;
  }
  return inside;
}

double DistanceToSegment(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 ab = b - a;
  const double squared = ab.x * ab.x + ab.y * ab.y;
  const double t =
      squared > 0 ? std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / squared, 0.0, 1.0) : 0;
  return Length(p - (a + ab * t));
}

// The inner lips' three pairs of points, upper and lower, give the opening's height at three
// places; this is their mean.
double OpeningHeight(std::span<const Vec2> upper, std::span<const Vec2> lower) {
  double sum = 0;
  for (size_t i = 0; i < upper.size(); ++i) sum += Length(lower[i] - upper[i]);
  return sum / static_cast<double>(upper.size());
}

// The labelled lips, and the opening between them where the points give it.
class LabelledLips {
 public:
  explicit LabelledLips(const LabelledFace& face) {
    if (face.points.empty()) return;
    for (int i = 32; i < 44; ++i) outer_.push_back(face.points[i]);
    for (const int i : {32, 62, 63, 64, 38, 67, 66, 65}) opening_.push_back(face.points[i]);
    const Vec2 upper[] = {face.points[62], face.points[63], face.points[64]};
    const Vec2 lower[] = {face.points[65], face.points[66], face.points[67]};
    openingHeight_ = OpeningHeight(upper, lower);
    width_ = Length(face.points[38] - face.points[32]);
  }

  bool labelled() const { return !outer_.empty(); }
  double openingHeight() const { return openingHeight_; }
  bool IsOpen() const { return labelled() && openingHeight_ > kOpenSmile * width_; }
  bool IsClosed() const { return labelled() && openingHeight_ < kClosedMouth * width_; }
  double width() const { return width_; }

  bool Holds(Point pixel) const {
    return labelled() && IsInside(outer_, pixel) && !IsInside(opening_, pixel);
  }
  bool InOpening(Point pixel) const { return labelled() && IsInside(opening_, pixel); }

  // From a pixel's centre to the opening's edge.
  double DistanceToOpening(Point pixel) const {
    double nearest = 1e9;
    Vec2 a = opening_.back();
    for (const Vec2 b : opening_) {
      nearest = std::min(nearest, DistanceToSegment({1.0 * pixel.x, 1.0 * pixel.y}, a, b));
      a = b;
    }
    return nearest;
  }

 private:
  std::vector<Vec2> outer_;
  std::vector<Vec2> opening_;
  double openingHeight_ = 0;
  double width_ = 0;
};

// The opening between the lip curves that analysis put on the face.
double FoundOpeningHeight(const EngineFace& face) {
  if (face.points == nullptr) return 0;
  const auto at = [&](int i) { return Vec2{1.0 * face.points[i].x, 1.0 * face.points[i].y}; };
  const Vec2 upper[] = {at(62), at(63), at(64)};
  const Vec2 lower[] = {at(65), at(66), at(67)};
  return OpeningHeight(upper, lower);
}

// Lip pixels by their distance to the labelled opening: 0-1 px and 2-3 px.
struct Rim {
  std::array<int, 2> pixels = {};
  std::array<int, 2> coloured = {};
};

struct Smile {
  bool measured = false;
  int teeth = 0;
  int painted = 0;
  double lipChroma = 0;  // Mean chroma move of the labelled lips, where there are labels.
  bool labelled = false;
  // Against the labelled opening, on open smiles.
  bool open = false;
  bool closed = false;
  bool foundOpen = false;
  bool foundClosed = false;  // The found opening is under kFoundShare of the labelled one.
  int labelledTeeth = 0;
  int labelledPainted = 0;
  Rim rim;
  Picture sheetRow;
};

Picture Row(const Frame& before, const Frame& after, const Frame& full, const Rect& box,
            const std::vector<Point>& painted) {
  Picture marked = after.ToPicture();
  for (const Point at : painted) marked.at(at.x, at.y) = kRed;
  const Picture cells[] = {Crop(before.ToPicture(), box), Crop(after.ToPicture(), box),
                           Crop(full.ToPicture(), box), Crop(marked, box)};
  return ContactSheet(cells, 4);
}

bool IsTooth(const Frame& frame, int x, int y) {
  return IsNearGrey(frame, x, y) && frame.luma(x, y) > kToothLuma;
}

// The labelled teeth that lipstick paints, and the rim of the lips that it colours at full level.
void MeasureOpening(const Frame& before, const Frame& painted, const Frame& full,
                    const LabelledLips& lips, const Rect& box, Smile& smile,
                    std::vector<Point>& paintedTeeth) {
  constexpr double kRimBands[] = {1.5, 3.5};
  for (int y = box.y; y < Bottom(box); ++y) {
    for (int x = box.x; x < Right(box); ++x) {
      if (lips.InOpening({x, y})) {
        if (!IsTooth(before, x, y)) continue;
        ++smile.labelledTeeth;
        if (ChromaMove(before, painted, x, y) <= kPaintedChroma) continue;
        ++smile.labelledPainted;
        paintedTeeth.push_back({x, y});
        continue;
      }
      if (!lips.Holds({x, y})) continue;
      const double distance = lips.DistanceToOpening({x, y});
      for (size_t band = 0; band < std::size(kRimBands); ++band) {
        if (distance >= kRimBands[band] || (band > 0 && distance < kRimBands[band - 1])) continue;
        ++smile.rim.pixels[band];
        smile.rim.coloured[band] += ChromaMove(before, full, x, y) > kPaintedChroma;
      }
    }
  }
}

Smile MeasureSmile(const Portrait& portrait, const LabelledFace& label, const EngineFace& found,
                   bool sheet) {
  const Frame& before = portrait.original();
  const Frame whitened = portrait.Processed(ConfigurationWith(FEATURE_TEETH_WHITENING, kLevel));
  const Frame painted = portrait.Processed(ConfigurationWith(FEATURE_LIPSTICK, kLevel));
  const Rect box = MouthBox(label, before);
  const LabelledLips lips(label);
  Smile smile;
  std::vector<Point> paintedTeeth;
  double lipSum = 0;
  int lipCount = 0;
  for (int y = box.y; y < Bottom(box); ++y) {
    for (int x = box.x; x < Right(box); ++x) {
      const bool tooth = IsTooth(before, x, y) && whitened.luma(x, y) > before.luma(x, y);
      const int move = ChromaMove(before, painted, x, y);
      if (!tooth) {
        if (lips.Holds({x, y})) lipSum += move, ++lipCount;
        continue;
      }
      ++smile.teeth;
      if (move > kPaintedChroma) paintedTeeth.push_back({x, y});
    }
  }
  const double ed = label.EyeDistance();
  smile.measured = smile.teeth >= std::max<double>(kFewestTeeth, kShownTeeth * ed * ed);
  smile.painted = static_cast<int>(paintedTeeth.size());
  smile.lipChroma = lipCount > 0 ? lipSum / lipCount : 0;
  smile.labelled = lipCount > 0;
  smile.open = lips.IsOpen();
  smile.closed = lips.IsClosed();
  smile.foundOpen = smile.closed && FoundOpeningHeight(found) > kOpenSmile * lips.width();
  const Frame full =
      smile.open ? portrait.Processed(ConfigurationWith(FEATURE_LIPSTICK, kFullLevel)) : painted;
  if (smile.open) {
    smile.foundClosed = FoundOpeningHeight(found) < kFoundShare * lips.openingHeight();
    paintedTeeth.clear();
    MeasureOpening(before, painted, full, lips, box, smile, paintedTeeth);
  }
  if ((smile.measured || smile.open || smile.foundOpen) && sheet) {
    smile.sheetRow = Row(before, painted, full, box, paintedTeeth);
  }
  return smile;
}

Smile AnalyseSmile(const Subject& subject, const Options& options) {
  LabelledPicture source = LoadLabelled(subject.face);
  if (subject.degrees != 0) source = source.Transformed(1, subject.degrees);
  const LabelledFace label = source.faces[0];
  const Portrait portrait(
      source, FORMAT_YUYV,
      options.labelled ? Portrait::Faces::kLabelled : Portrait::Faces::kDetected);
  const auto found = std::ranges::find_if(
      portrait.faces(), [&](const EngineFace& face) { return label.IsFoundBy(face.rect); });
  if (found == portrait.faces().end()) return {};
  return MeasureSmile(portrait, label, *found, !options.sheets.empty());
}

std::vector<Subject> SmileSubjects(Split split) {
  std::vector<Subject> subjects;
  for (const LabelledFace& face : FacesIn("studio/", Split::kVal)) {
    if (face.file.find("smiling") == std::string::npos) continue;
    for (const double degrees : kStudioTurns) subjects.push_back({face, degrees, "studio"});
  }
  for (const char* folder : {"everyday/", "wild/", "scenes/"}) {
    const Split from = std::string_view(folder) == "scenes/" ? Split::kVal : split;
    for (const LabelledFace& face : FacesIn(folder, from)) {
      // Everyday faces without points are too small to show their teeth.
      if (std::string_view(folder) == "everyday/" && face.points.empty()) continue;
      subjects.push_back({face, 0, std::string(folder, std::strlen(folder) - 1)});
    }
  }
  return subjects;
}

void SaveSheets(const std::vector<Picture>& rows, const std::string& folder, const char* name) {
  constexpr size_t kRowsPerSheet = 12;
  std::filesystem::create_directories(folder);
  for (size_t first = 0; first < rows.size(); first += kRowsPerSheet) {
    const std::span<const Picture> some(rows.data() + first,
                                        std::min(kRowsPerSheet, rows.size() - first));
    SavePicture(ContactSheet(some, 1),
                std::filesystem::path(folder) /
                    (std::string(name) + "-" + std::to_string(first / kRowsPerSheet) + ".png"));
  }
}

int RunLips(const Options& options) {
  std::vector<Subject> subjects = SmileSubjects(options.flags.split());
  std::erase_if(subjects, [&](const Subject& subject) {
    return subject.face.file.find(options.only) == std::string::npos;
  });
  std::vector<Smile> smiles(subjects.size());
#pragma omp parallel for schedule(dynamic)
  for (size_t i = 0; i < subjects.size(); ++i) smiles[i] = AnalyseSmile(subjects[i], options);

  std::printf("%-10s %7s %12s %12s %12s\n", "smiles", "count", "over 5%", "over 20%", "lip chroma");
  const char* groups[] = {"studio", "everyday", "wild", "scenes", "all"};
  const auto inGroup = [&](size_t i, std::string_view group) {
    return subjects[i].group == group || group == "all";
  };
  for (const char* group : groups) {
    int count = 0, over5 = 0, over20 = 0, labelled = 0;
    double lips = 0;
    std::vector<Picture> rows;
    for (size_t i = 0; i < subjects.size(); ++i) {
      const Smile& smile = smiles[i];
      if (!smile.measured || !inGroup(i, group)) continue;
      ++count;
      over5 += 20 * smile.painted > smile.teeth;
      over20 += 5 * smile.painted > smile.teeth;
      lips += smile.lipChroma;
      labelled += smile.labelled;
    }
    // With --faults, the painted teeth first, then the closed mouths that were opened.
    std::vector<Picture> opened;
    for (size_t i = 0; i < subjects.size(); ++i) {
      const Smile& smile = smiles[i];
      if (std::string_view(group) == "all" || !inGroup(i, group) || smile.sheetRow.pixels.empty()) {
        continue;
      }
      const bool painted =
          smile.labelledTeeth >= kFewestTeeth && 5 * smile.labelledPainted > smile.labelledTeeth;
      if (options.faults && !painted && !smile.foundOpen) continue;
      std::vector<Picture>& into = options.faults && !painted ? opened : rows;
      if (options.faults) {
        std::printf("%s %s%s-%zu\n", subjects[i].face.file.c_str(), group,
                    &into == &opened ? "-opened" : "", into.size());
      }
      into.push_back(smile.sheetRow);
    }
    if (!options.sheets.empty() && !opened.empty()) {
      SaveSheets(opened, options.sheets, (std::string(group) + "-opened").c_str());
    }
    const double share = std::max(count, 1) / 100.0;
    std::printf("%-10s %7d %11.1f%% %11.1f%% %12.2f\n", group, count, over5 / share, over20 / share,
                lips / std::max(count, 1));
    if (!options.sheets.empty() && !rows.empty()) SaveSheets(rows, options.sheets, group);
  }

  std::printf(
      "\nAgainst the labelled opening, on open smiles (teeth: those with %d or more), and the "
      "closed mouths that analysis opens\n",
      kFewestTeeth);
  std::printf("%-10s %7s %12s %7s %12s %12s %10s %10s %7s %8s\n", "open", "count", "found < 1/3",
              "teeth", "over 5%", "over 20%", "rim 0-1", "rim 2-3", "closed", "opened");
  for (const char* group : groups) {
    int count = 0, closed = 0, withTeeth = 0, over5 = 0, over20 = 0, shut = 0, opened = 0;
    Rim rim;
    for (size_t i = 0; i < subjects.size(); ++i) {
      const Smile& smile = smiles[i];
      if (smile.closed && inGroup(i, group)) ++shut, opened += smile.foundOpen;
      if (!smile.open || !inGroup(i, group)) continue;
      ++count;
      closed += smile.foundClosed;
      for (size_t band = 0; band < rim.pixels.size(); ++band) {
        rim.pixels[band] += smile.rim.pixels[band];
        rim.coloured[band] += smile.rim.coloured[band];
      }
      if (smile.labelledTeeth < kFewestTeeth) continue;
      ++withTeeth;
      over5 += 20 * smile.labelledPainted > smile.labelledTeeth;
      over20 += 5 * smile.labelledPainted > smile.labelledTeeth;
    }
    if (count == 0) continue;
    const auto percent = [](int part, int whole) { return 100.0 * part / std::max(whole, 1); };
    std::printf("%-10s %7d %11.1f%% %7d %11.1f%% %11.1f%% %10.3f %10.3f %7d %7.1f%%\n", group,
                count, percent(closed, count), withTeeth, percent(over5, withTeeth),
                percent(over20, withTeeth), 1.0 * rim.coloured[0] / std::max(rim.pixels[0], 1),
                1.0 * rim.coloured[1] / std::max(rim.pixels[1], 1), shut, percent(opened, shut));
  }
  return 0;
}

// Whether a pixel lies within `margin` of the polygon round the points, or inside it.
class FaceArea {
 public:
  FaceArea(const std::vector<Vec2>& points, double margin) : margin_(margin) {
    hull_ = points;
    std::ranges::sort(hull_, [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<Vec2> lower, upper;
    const auto cross = [](Vec2 o, Vec2 a, Vec2 b) {
      return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    for (const Vec2 p : hull_) {
      while (lower.size() >= 2 && cross(lower[lower.size() - 2], lower.back(), p) <= 0) {
        lower.pop_back();
      }
      lower.push_back(p);
    }
    for (auto it = hull_.rbegin(); it != hull_.rend(); ++it) {
      while (upper.size() >= 2 && cross(upper[upper.size() - 2], upper.back(), *it) <= 0) {
        upper.pop_back();
      }
      upper.push_back(*it);
    }
    lower.pop_back();
    upper.pop_back();
    hull_ = lower;
    hull_.insert(hull_.end(), upper.begin(), upper.end());
  }

  bool Contains(Vec2 p) const {
    bool inside = true;
    for (size_t i = 0; i < hull_.size(); ++i) {
      const Vec2 a = hull_[i];
      const Vec2 b = hull_[(i + 1) % hull_.size()];
      const Vec2 ab = b - a;
      const Vec2 ap = p - a;
      if (ab.x * ap.y - ab.y * ap.x < 0) inside = false;
      const double t =
          std::clamp((ap.x * ab.x + ap.y * ab.y) / (ab.x * ab.x + ab.y * ab.y), 0.0, 1.0);
      if (Length(ap - ab * t) < margin_) return true;
    }
    return inside;
  }

 private:
  std::vector<Vec2> hull_;
  double margin_;
};

// The labelled points, and the brows raised by kForehead eye distances.
std::vector<Vec2> WithForehead(const LabelledFace& face) {
  constexpr int kBrowPoints = 12;
  const Vec2 across = face.rightEye - face.leftEye;
  const Vec2 up = Vec2{across.y, -across.x} * kForehead;
  std::vector<Vec2> points = face.points;
  for (int i = 0; i < kBrowPoints; ++i) points.push_back(face.points[i] + up);
  return points;
}

// The colour of a studio's plain backdrop, from the picture's top corners.
class Backdrop {
 public:
  explicit Backdrop(const Frame& frame) {
    constexpr int kCorner = 64;
    std::array<double, 3> sums = {};
    for (int y = 0; y < kCorner; ++y) {
      for (int x = 0; x < kCorner; ++x) {
        for (int c = 0; c < 3; ++c) {
          sums[c] += frame.sample(c, x, y) + frame.sample(c, frame.width() - 1 - x, y);
        }
      }
    }
    for (int c = 0; c < 3; ++c) colour_[c] = static_cast<int>(sums[c] / (2 * kCorner * kCorner));
  }

  bool Shows(const Frame& frame, int x, int y) const {
    constexpr int kLumaReach = 24;
    constexpr int kChromaReach = 6;
    return std::abs(frame.luma(x, y) - colour_[0]) <= kLumaReach &&
           std::abs(frame.sample(1, x, y) - colour_[1]) <= kChromaReach &&
           std::abs(frame.sample(2, x, y) - colour_[2]) <= kChromaReach;
  }

 private:
  std::array<int, 3> colour_;
};

struct Background {
  int pixels = 0;
  int changed = 0;
  int largest = 0;
  int grey = 0;  // Of the pixels, those of the backdrop's colour.
  int greyChanged = 0;
  int greyLargest = 0;
  int faceChanged = 0;
  double faceDarkening = 0;  // Mean luma taken off the changed pixels of the face.
};

Background MeasureDeflash(const Subject& subject, const Options& options) {
  LabelledPicture source = LoadLabelled(subject.face);
  if (subject.degrees != 0) source = source.Transformed(1, subject.degrees);
  const LabelledFace& label = source.faces[0];
  const Portrait portrait(
      source, FORMAT_YUYV,
      options.labelled ? Portrait::Faces::kLabelled : Portrait::Faces::kDetected);
  const Frame& before = portrait.original();
  const Frame after = portrait.Processed(ConfigurationWith(FEATURE_DEFLASH, kLevel));
  const FaceArea face(WithForehead(label), kFaceMargin * label.EyeDistance());
  const Backdrop backdrop(before);
  Background result;
  Picture changes(before.width(), before.height());
  double darkening = 0;
  for (int y = 0; y < before.height(); ++y) {
    for (int x = 0; x < before.width(); ++x) {
      const int move = LargestMove(before, after, x, y);
      changes.at(x, y) = {static_cast<uint8_t>(std::min(255, 16 * move)), 0, 0};
      if (face.Contains({1.0 * x, 1.0 * y})) {
        if (move > kBackgroundTolerance) {
          ++result.faceChanged;
          darkening += before.luma(x, y) - after.luma(x, y);
        }
        continue;
      }
      changes.at(x, y).b = 80;
      ++result.pixels;
      result.changed += move > kBackgroundTolerance;
      result.largest = std::max(result.largest, move);
      if (!backdrop.Shows(before, x, y)) continue;
      ++result.grey;
      result.greyChanged += move > kBackgroundTolerance;
      result.greyLargest = std::max(result.greyLargest, move);
    }
  }
  result.faceDarkening = darkening / std::max(result.faceChanged, 1);
  if (!options.sheets.empty()) {
    const Picture cells[] = {Scale(before.ToPicture(), 0.5), Scale(after.ToPicture(), 0.5),
                             Scale(changes, 0.5)};
    std::filesystem::create_directories(options.sheets);
    const std::string name = std::filesystem::path(subject.face.file).stem().string() + "-" +
                             std::to_string(static_cast<int>(subject.degrees)) + ".png";
    SavePicture(ContactSheet(cells, 3), std::filesystem::path(options.sheets) / name);
  }
  return result;
}

int RunDeflash(const Options& options) {
  std::vector<Subject> subjects;
  for (const LabelledFace& face : FacesIn("studio/", Split::kVal)) {
    if (face.file.find(options.only) != std::string::npos) {
      subjects.push_back({face, options.degrees});
    }
  }
  std::vector<Background> results(subjects.size());
#pragma omp parallel for schedule(dynamic)
  for (size_t i = 0; i < subjects.size(); ++i) results[i] = MeasureDeflash(subjects[i], options);

  std::printf("%-22s %10s %8s %7s %10s %8s %7s %12s %9s\n", "portrait", "background", "over 3",
              "most", "backdrop", "over 3", "most", "face changed", "darkened");
  for (size_t i = 0; i < subjects.size(); ++i) {
    const Background& r = results[i];
    std::printf("%-22s %10d %7.3f%% %7d %10d %7.3f%% %7d %12d %9.1f\n",
                subjects[i].face.file.c_str(), r.pixels, 100.0 * r.changed / std::max(r.pixels, 1),
                r.largest, r.grey, 100.0 * r.greyChanged / std::max(r.grey, 1), r.greyLargest,
                r.faceChanged, r.faceDarkening);
  }
  return 0;
}

}  // namespace
}  // namespace mirel::tools

int main(int argc, char** argv) {
  mirel::tools::Options options;
  CLI::App app("Measures what lipstick changes on teeth and deflash on the background");
  mirel::tools::AddEvaluationFlags(app, options.flags, "Nothing is checked", true);
  app.add_flag("--deflash", options.deflash, "Measure deflash on the studio portraits");
  app.add_flag("--labelled", options.labelled,
               "Start from the labelled points instead of detection");
  app.add_option("--turn", options.degrees,
                 "With --deflash, turn each portrait clockwise by these degrees");
  app.add_option("--only", options.only, "Measure only the photographs whose names hold this");
  app.add_option("--sheets", options.sheets, "Write before and after sheets into this folder");
  app.add_flag("--faults", options.faults,
               "Sheets only of the open smiles on which lipstick paints over 20% of the teeth, and "
               "of the closed mouths that analysis opens; with their names");
  return mirel::tools::RunEvaluation(app, argc, argv, [&] {
    return options.deflash ? mirel::tools::RunDeflash(options) : mirel::tools::RunLips(options);
  });
}
