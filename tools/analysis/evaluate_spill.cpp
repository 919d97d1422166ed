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
// lip beside the labelled opening it colours at kFullLevel. On closed mouths (a labelled opening
// under kClosedMouth of the width) it measures how much of the labelled lips, kLipInset pixels
// inside their outline, lipstick at kFullLevel leaves bare: a mouth is stripped when more than
// kStrippedShare of them is. Along the opening that lipstick gives back it counts the dark
// pixels: those whose chroma came back and whose luma did not. Pictures whose chroma is nearly
// flat round the mouth are grey and counted apart; --grey makes every picture so.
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
constexpr double kLipInset = 2;
constexpr double kStrippedShare = 0.2;
// Within kFlatChroma of the mouth's median in U and V on kFlatShare of its pixels.
constexpr int kFlatChroma = 3;
constexpr double kFlatShare = 0.95;
// Chroma given back to within kKeptChroma, luma still lowered by more than kDarkened; a mouth
// counts when it has kFewestDark or more.
constexpr int kKeptChroma = 2;
constexpr int kDarkened = 10;
constexpr int kFewestDark = 10;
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
  bool grey = false;
  double scale = 1;
  int zoom = 1;
  std::string sheets;
  std::string only;
  bool lightBackdrop = false;
  bool each = false;
  bool closeUps = false;
  std::string backdrops;
  std::string earlierBackdrops;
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

double DistanceToPolygon(const std::vector<Vec2>& polygon, Point pixel) {
  double nearest = 1e9;
  Vec2 a = polygon.back();
  for (const Vec2 b : polygon) {
    nearest = std::min(nearest, DistanceToSegment({1.0 * pixel.x, 1.0 * pixel.y}, a, b));
    a = b;
  }
  return nearest;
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

  // From a pixel's centre to the opening's edge, and to the lips' outline.
  double DistanceToOpening(Point pixel) const { return DistanceToPolygon(opening_, pixel); }
  double DistanceToOutline(Point pixel) const { return DistanceToPolygon(outer_, pixel); }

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
  bool grey = false;
  // On closed mouths: the labelled lips inside their outline, and those left bare at kFullLevel.
  int insetLips = 0;
  int bareLips = 0;
  int darkEdge = 0;  // Dark pixels along the opening given back, at kFullLevel.
  Picture sheetRow;
};

// Each pixel as a square of `zoom` pixels, so that single pixels and steps show.
Picture Enlarge(const Picture& source, int zoom) {
  Picture large(source.width * zoom, source.height * zoom);
  for (int y = 0; y < large.height; ++y) {
    for (int x = 0; x < large.width; ++x) large.at(x, y) = source.at(x / zoom, y / zoom);
  }
  return large;
}

Picture Row(const Frame& before, const Frame& after, const Frame& full, const Rect& box,
            const std::vector<Point>& painted, int zoom) {
  Picture marked = after.ToPicture();
  for (const Point at : painted) marked.at(at.x, at.y) = kRed;
  const Picture cells[] = {Crop(before.ToPicture(), box), Crop(after.ToPicture(), box),
                           Crop(full.ToPicture(), box), Crop(marked, box)};
  return Enlarge(ContactSheet(cells, 4), zoom);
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

// How much of a closed mouth's labelled lips lipstick leaves bare.
void MeasureClosedLips(const Frame& before, const Frame& full, const LabelledLips& lips,
                       const Rect& box, Smile& smile) {
  for (int y = box.y; y < Bottom(box); ++y) {
    for (int x = box.x; x < Right(box); ++x) {
      if (!lips.Holds({x, y}) || lips.DistanceToOutline({x, y}) < kLipInset) continue;
      ++smile.insetLips;
      smile.bareLips += ChromaMove(before, full, x, y) <= kPaintedChroma;
    }
  }
}

bool IsStripped(const Smile& smile) {
  return smile.closed && smile.bareLips > kStrippedShare * smile.insetLips;
}

bool IsDarkEdge(const Frame& before, const Frame& full, int x, int y) {
  if (ChromaMove(before, full, x, y) > kKeptChroma) return false;
  if (before.luma(x, y) - full.luma(x, y) <= kDarkened) return false;
  for (const Point next : {Point{x - 1, y}, Point{x + 1, y}, Point{x, y - 1}, Point{x, y + 1}}) {
    if (ChromaMove(before, full, next.x, next.y) > kPaintedChroma) return true;
  }
  return false;
}

int CountDarkEdge(const Frame& before, const Frame& full, const Rect& box) {
  int count = 0;
  for (int y = box.y + 1; y < Bottom(box) - 1; ++y) {
    for (int x = box.x + 1; x < Right(box) - 1; ++x) count += IsDarkEdge(before, full, x, y);
  }
  return count;
}

// Whether the chroma round the mouth is nearly flat.
bool IsGrey(const Frame& frame, const Rect& box) {
  std::array<std::vector<int>, 2> chroma;
  for (int y = box.y; y < Bottom(box); ++y) {
    for (int x = box.x; x < Right(box); ++x) {
      for (int c = 0; c < 2; ++c) chroma[c].push_back(frame.sample(c + 1, x, y));
    }
  }
  for (std::vector<int>& values : chroma) {
    if (values.empty()) return false;
    std::vector<int> sorted = values;
    std::ranges::nth_element(sorted, sorted.begin() + sorted.size() / 2);
    const int median = sorted[sorted.size() / 2];
    const auto flat = std::ranges::count_if(
        values, [&](int value) { return std::abs(value - median) <= kFlatChroma; });
    if (flat < kFlatShare * static_cast<double>(values.size())) return false;
  }
  return true;
}

// A sheet row is drawn when `zoom` is not 0.
Smile MeasureSmile(const Portrait& portrait, const LabelledFace& label, const EngineFace& found,
                   int zoom) {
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
  smile.grey = IsGrey(before, box);
  const Frame full = smile.open || smile.closed
                         ? portrait.Processed(ConfigurationWith(FEATURE_LIPSTICK, kFullLevel))
                         : painted;
  if (smile.closed) MeasureClosedLips(before, full, lips, box, smile);
  if (smile.open) {
    smile.darkEdge = CountDarkEdge(before, full, box);
    smile.foundClosed = FoundOpeningHeight(found) < kFoundShare * lips.openingHeight();
    paintedTeeth.clear();
    MeasureOpening(before, painted, full, lips, box, smile, paintedTeeth);
  }
  if ((smile.measured || smile.open || smile.foundOpen || IsStripped(smile)) && zoom > 0) {
    smile.sheetRow = Row(before, painted, full, box, paintedTeeth, zoom);
  }
  return smile;
}

// As a black-and-white print shows it.
void MakeGrey(Picture& picture) {
  for (Rgba& pixel : picture.pixels) {
    const auto luma =
        static_cast<uint8_t>((77 * pixel.r + 150 * pixel.g + 29 * pixel.b + 128) >> 8);
    pixel = {luma, luma, luma, pixel.a};
  }
}

Smile AnalyseSmile(const Subject& subject, const Options& options) {
  LabelledPicture source = LoadLabelled(subject.face);
  if (subject.degrees != 0 || options.scale != 1) {
    source = source.Transformed(options.scale, subject.degrees);
  }
  if (options.grey) MakeGrey(source.picture);
  const LabelledFace label = source.faces[0];
  const Portrait portrait(
      source, FORMAT_YUYV,
      options.labelled ? Portrait::Faces::kLabelled : Portrait::Faces::kDetected);
  const auto found = std::ranges::find_if(
      portrait.faces(), [&](const EngineFace& face) { return label.IsFoundBy(face.rect); });
  if (found == portrait.faces().end()) return {};
  return MeasureSmile(portrait, label, *found, options.sheets.empty() ? 0 : options.zoom);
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
    // With --faults, the painted teeth first, then the closed mouths that were opened or stripped.
    std::vector<Picture> opened;
    for (size_t i = 0; i < subjects.size(); ++i) {
      const Smile& smile = smiles[i];
      if (std::string_view(group) == "all" || !inGroup(i, group) || smile.sheetRow.pixels.empty()) {
        continue;
      }
      const bool painted =
          smile.labelledTeeth >= kFewestTeeth && 5 * smile.labelledPainted > smile.labelledTeeth;
      if (options.faults && !painted && !smile.foundOpen && !IsStripped(smile)) continue;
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
      "\nAgainst the labelled opening, on open smiles (teeth: those with %d or more; dark: those "
      "with %d or more dark pixels along the opening given back), and on closed mouths (opened by "
      "analysis; stripped: more than %.0f%% of the lips bare)\n",
      kFewestTeeth, kFewestDark, 100 * kStrippedShare);
  std::printf("%-15s %7s %12s %7s %10s %10s %8s %8s %7s %7s %8s %9s\n", "open", "count",
              "found < 1/3", "teeth", "over 5%", "over 20%", "rim 0-1", "rim 2-3", "dark", "closed",
              "opened", "stripped");
  for (const char* group : groups) {
    for (const bool grey : {false, true}) {
      int count = 0, closed = 0, withTeeth = 0, over5 = 0, over20 = 0, dark = 0;
      int shut = 0, opened = 0, stripped = 0;
      Rim rim;
      for (size_t i = 0; i < subjects.size(); ++i) {
        const Smile& smile = smiles[i];
        if (!inGroup(i, group) || smile.grey != grey) continue;
        if (smile.closed && smile.insetLips > 0) {
          ++shut;
          opened += smile.foundOpen;
          stripped += IsStripped(smile);
        }
        if (!smile.open) continue;
        ++count;
        closed += smile.foundClosed;
        dark += smile.darkEdge >= kFewestDark;
        for (size_t band = 0; band < rim.pixels.size(); ++band) {
          rim.pixels[band] += smile.rim.pixels[band];
          rim.coloured[band] += smile.rim.coloured[band];
        }
        if (smile.labelledTeeth < kFewestTeeth) continue;
        ++withTeeth;
        over5 += 20 * smile.labelledPainted > smile.labelledTeeth;
        over20 += 5 * smile.labelledPainted > smile.labelledTeeth;
      }
      if (count == 0 && shut == 0) continue;
      const auto percent = [](int part, int whole) { return 100.0 * part / std::max(whole, 1); };
      const std::string name = std::string(group) + (grey ? " grey" : "");
      std::printf(
          "%-15s %7d %11.1f%% %7d %9.1f%% %9.1f%% %8.3f %8.3f %6.1f%% %7d %7.1f%% %8.1f%%\n",
          name.c_str(), count, percent(closed, count), withTeeth, percent(over5, withTeeth),
          percent(over20, withTeeth), 1.0 * rim.coloured[0] / std::max(rim.pixels[0], 1),
          1.0 * rim.coloured[1] / std::max(rim.pixels[1], 1), percent(dark, count), shut,
          percent(opened, shut), percent(stripped, shut));
    }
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

// Deflash is measured on the studio portraits, turned, on the everyday photographs with points
// and on scenes/, at two levels: the shine that it takes off (the mean luma taken off the brightest
// kBrightestSkinPercent of the labelled skin), how much of the skin its change steps on (holes and
// cut edges, which also show as steps more frequent across the skin mask's cells than within
// them) and, on the studio's plain backdrops, what it changes there.

// The skin of a labelled face: inside its jaw and its brows raised by kForehead eye distances,
// but for the brows, the eyes and the lips.
class LabelledSkin {
 public:
  explicit LabelledSkin(const LabelledFace& face) {
    const Vec2 across = face.rightEye - face.leftEye;
    const Vec2 up = Vec2{across.y, -across.x} * kForehead;
    for (int i = 47; i < 62; ++i) outline_.push_back(face.points[i]);
    for (const int end : {3, 0, 6, 9}) outline_.push_back(face.points[end] + up);
    const auto part = [&](int first, int count, double scale) {
      std::vector<Vec2> places(face.points.begin() + first, face.points.begin() + first + count);
      Vec2 centre;
      for (const Vec2 place : places) centre = centre + place * (1.0 / count);
      for (Vec2& place : places) place = centre + (place - centre) * scale;
      spared_.push_back(places);
    };
    part(0, 6, 1.3);
    part(6, 6, 1.3);
    part(12, 6, 1.6);
    part(18, 6, 1.6);
    part(32, 12, 1.15);
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    for (const Vec2 place : outline_) {
      left = std::min(left, place.x), right = std::max(right, place.x);
      top = std::min(top, place.y), bottom = std::max(bottom, place.y);
    }
    box_ = RectFromEdges(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right) + 2,
                         static_cast<int>(bottom) + 2);
  }

  const Rect& box() const { return box_; }

  bool Holds(Point pixel) const {
    return IsInside(outline_, pixel) &&
           std::ranges::none_of(spared_, [&](const auto& part) { return IsInside(part, pixel); });
  }

 private:
  std::vector<Vec2> outline_;
  std::vector<std::vector<Vec2>> spared_;
  Rect box_;
};

// Where the change of a pixel and that of its neighbour differ by more than this, in any component,
// the change has an edge.
constexpr int kChangeStep = 4;
constexpr int kBrightestSkinPercent = 5;
constexpr int kDeflashLevels[] = {150, 255};
constexpr int kCellSide = 8;  // Of the skin mask that deflash builds.

// What deflash does to one face at one level.
struct DeflashResult {
  double shineOff = 0;  // Mean luma taken off the brightest skin.
  int skin = 0;
  int stepped = 0;  // Skin pixels whose change differs from that of a neighbour by kChangeStep.
  std::array<int, 2> pairs = {};  // Within cells and across their edges,
  std::array<int, 2> steps = {};  // and of them those where the change steps.
  int backdrop = 0;               // Pixels of a studio's plain backdrop, beyond the face,
  int backdropChanged = 0;        // and those changed by more than kBackgroundTolerance.
  int backdropLargest = 0;
  int backdropNew = 0;  // Of those changed, the ones that an earlier build left.
};

struct DeflashSubject {
  Subject subject;
  bool found = false;
  std::array<DeflashResult, std::size(kDeflashLevels)> levels;
};

int ChangeStep(const Frame& before, const Frame& after, Point a, Point b) {
  int step = 0;
  for (int c = 0; c < 3; ++c) {
    const int first = after.sample(c, a.x, a.y) - before.sample(c, a.x, a.y);
    const int second = after.sample(c, b.x, b.y) - before.sample(c, b.x, b.y);
    step = std::max(step, std::abs(first - second));
  }
  return step;
}

// The jaw and the brows raised by 0.7 eye distances, as a light backdrop is painted round.
std::vector<Vec2> HeadOutline(const LabelledFace& face) {
  const Vec2 across = face.rightEye - face.leftEye;
  const Vec2 up = Vec2{across.y, -across.x} * 0.7;
  std::vector<Vec2> outline(face.points.begin() + 47, face.points.begin() + 62);
  for (const int end : {3, 0, 6, 9}) outline.push_back(face.points[end] + up);
  return outline;
}

// A light grey all round the head.
void PaintLightBackdrop(LabelledPicture& source, const LabelledFace& face) {
  const std::vector<Vec2> head = HeadOutline(face);
  for (int y = 0; y < source.picture.height; ++y) {
    for (int x = 0; x < source.picture.width; ++x) {
      if (!IsInside(head, {x, y})) source.picture.at(x, y) = {200, 200, 200};
    }
  }
}

// Before, after, and the change: its luma 8 times as strong in grey, where it steps in red, the
// skin's outline faintly in blue. A close-up shows the upper half of the face at full size, without
// the steps.
Picture ChangeRow(const Frame& before, const Frame& after, const LabelledSkin& skin, bool closeUp) {
  const Rect face = skin.box();
  const int margin = face.width / 8;
  const int bottom = closeUp ? face.y + face.height / 2 : Bottom(face) + margin;
  const Rect box =
      Intersect(RectFromEdges(face.x - margin, face.y - margin, Right(face) + margin, bottom),
                {0, 0, before.width(), before.height()});
  Picture changes(before.width(), before.height());
  for (int y = box.y; y < Bottom(box) - 1; ++y) {
    for (int x = box.x; x < Right(box) - 1; ++x) {
      const int move = std::abs(after.luma(x, y) - before.luma(x, y));
      const uint8_t grey = static_cast<uint8_t>(std::min(255, 8 * move));
      changes.at(x, y) = {grey, grey, static_cast<uint8_t>(skin.Holds({x, y}) ? grey : 60)};
      if (!closeUp && std::max(ChangeStep(before, after, {x, y}, {x + 1, y}),
                               ChangeStep(before, after, {x, y}, {x, y + 1})) > kChangeStep) {
        changes.at(x, y) = kRed;
      }
    }
  }
  const Picture cells[] = {Crop(before.ToPicture(), box), Crop(after.ToPicture(), box),
                           Crop(changes, box)};
  Picture row = ContactSheet(cells, 3);
  const double scale = 720.0 / row.width;
  return scale < 1 && !closeUp ? Scale(row, scale) : row;
}

// `changed` marks the backdrop that is changed by more than kBackgroundTolerance; `earlier`, when
// it has pixels, is what an earlier build marked.
DeflashResult MeasureDeflashAt(const Frame& before, const Frame& after, const LabelledFace& label,
                               const LabelledSkin& skin, bool studio, const Picture& earlier,
                               Picture& changed) {
  DeflashResult result;
  const Rect box = Intersect(skin.box(), {0, 0, before.width() - 1, before.height() - 1});
  std::vector<std::pair<int, int>> lumas;  // Before and after.
  for (int y = box.y; y < Bottom(box); ++y) {
    for (int x = box.x; x < Right(box); ++x) {
      if (!skin.Holds({x, y})) continue;
      lumas.push_back({before.luma(x, y), after.luma(x, y)});
      bool stepped = false;
      for (const Point next : {Point{x + 1, y}, Point{x, y + 1}}) {
        if (!skin.Holds(next)) continue;
        const bool acrossCells =
            (next.x % kCellSide == 0 && next.x != x) || (next.y % kCellSide == 0 && next.y != y);
        const bool steps = ChangeStep(before, after, {x, y}, next) > kChangeStep;
        ++result.pairs[acrossCells];
        result.steps[acrossCells] += steps;
        stepped = stepped || steps;
      }
      result.stepped += stepped;
    }
  }
  result.skin = static_cast<int>(lumas.size());
  std::ranges::sort(lumas, std::greater{});
  const size_t brightest = std::max<size_t>(1, lumas.size() * kBrightestSkinPercent / 100);
  double off = 0;
  for (size_t i = 0; i < std::min(brightest, lumas.size()); ++i) {
    off += lumas[i].first - lumas[i].second;
  }
  result.shineOff = off / static_cast<double>(brightest);
  if (!studio) return result;

  const FaceArea face(WithForehead(label), kFaceMargin * label.EyeDistance());
  const Backdrop backdrop(before);
  for (int y = 0; y < before.height(); ++y) {
    for (int x = 0; x < before.width(); ++x) {
      if (face.Contains({1.0 * x, 1.0 * y}) || !backdrop.Shows(before, x, y)) continue;
      const int move = LargestMove(before, after, x, y);
      ++result.backdrop;
      result.backdropLargest = std::max(result.backdropLargest, move);
      if (move <= kBackgroundTolerance) continue;
      ++result.backdropChanged;
      changed.at(x, y) = kRed;
      result.backdropNew += !earlier.pixels.empty() && earlier.at(x, y) != kRed;
    }
  }
  return result;
}

DeflashSubject MeasureDeflash(const Subject& subject, const Options& options) {
  DeflashSubject measured = {subject};
  LabelledPicture source = LoadLabelled(subject.face);
  if (subject.degrees != 0) source = source.Transformed(1, subject.degrees);
  const LabelledFace face = source.faces[0];
  if (options.lightBackdrop) PaintLightBackdrop(source, face);
  const Portrait portrait(
      source, FORMAT_YUYV,
      options.labelled ? Portrait::Faces::kLabelled : Portrait::Faces::kDetected);
  if (std::ranges::none_of(portrait.faces(),
                           [&](const EngineFace& found) { return face.IsFoundBy(found.rect); })) {
    return measured;
  }
  measured.found = true;
  const Frame& before = portrait.original();
  const LabelledSkin skin(face);
  std::vector<Picture> rows;
  const std::string stem = subject.group + "-" +
                           std::filesystem::path(subject.face.file).stem().string() + "-" +
                           std::to_string(static_cast<int>(subject.degrees));
  for (size_t i = 0; i < std::size(kDeflashLevels); ++i) {
    const Frame after = portrait.Processed(ConfigurationWith(FEATURE_DEFLASH, kDeflashLevels[i]));
    const std::string name = stem + "-" + std::to_string(kDeflashLevels[i]) + ".png";
    Picture earlier;
    const bool studio = subject.group == "studio";
    if (!options.earlierBackdrops.empty() && studio) {
      earlier = LoadPicture(std::filesystem::path(options.earlierBackdrops) / name);
    }
    Picture changed(before.width(), before.height());
    measured.levels[i] = MeasureDeflashAt(before, after, face, skin, studio, earlier, changed);
    if (!options.backdrops.empty() && studio) {
      std::filesystem::create_directories(options.backdrops);
      SavePicture(changed, std::filesystem::path(options.backdrops) / name);
    }
    if (!options.sheets.empty()) rows.push_back(ChangeRow(before, after, skin, options.closeUps));
  }
  if (!options.sheets.empty()) {
    std::filesystem::create_directories(options.sheets);
    SavePicture(ContactSheet(rows, 1), std::filesystem::path(options.sheets) / (stem + ".png"));
  }
  return measured;
}

std::vector<Subject> DeflashSubjects(Split split) {
  std::vector<Subject> subjects;
  for (const LabelledFace& face : FacesIn("studio/", Split::kVal)) {
    for (const double degrees : kStudioTurns) subjects.push_back({face, degrees, "studio"});
  }
  for (const char* folder : {"everyday/", "scenes/"}) {
    const Split from = std::string_view(folder) == "scenes/" ? Split::kVal : split;
    for (const LabelledFace& face : FacesIn(folder, from)) {
      if (!face.points.empty()) {
        subjects.push_back({face, 0, std::string(folder, std::strlen(folder) - 1)});
      }
    }
  }
  return subjects;
}

int RunDeflash(const Options& options) {
  std::vector<Subject> subjects = DeflashSubjects(options.flags.split());
  std::erase_if(subjects, [&](const Subject& subject) {
    return subject.face.file.find(options.only) == std::string::npos;
  });
  std::vector<DeflashSubject> results(subjects.size());
#pragma omp parallel for schedule(dynamic)
  for (size_t i = 0; i < subjects.size(); ++i) results[i] = MeasureDeflash(subjects[i], options);

  std::printf("%-9s %5s %5s %10s %9s %9s %11s %9s %9s %9s %9s\n", "faces", "count", "level",
              "shine off", "stepped", "worst", "cell edges", "backdrop", "over 3", "most", "new");
  for (const char* group : {"studio", "everyday", "scenes"}) {
    for (size_t level = 0; level < std::size(kDeflashLevels); ++level) {
      int count = 0;
      double shineOff = 0, stepped = 0, worst = 0;
      DeflashResult sum;
      for (const DeflashSubject& subject : results) {
        if (!subject.found || subject.subject.group != group) continue;
        const DeflashResult& r = subject.levels[level];
        if (r.skin == 0) continue;
        ++count;
        shineOff += r.shineOff;
        const double share = 100.0 * r.stepped / r.skin;
        stepped += share;
        worst = std::max(worst, share);
        for (int edge = 0; edge < 2; ++edge) {
          sum.pairs[edge] += r.pairs[edge];
          sum.steps[edge] += r.steps[edge];
        }
        sum.backdrop += r.backdrop;
        sum.backdropChanged += r.backdropChanged;
        sum.backdropLargest = std::max(sum.backdropLargest, r.backdropLargest);
        sum.backdropNew += r.backdropNew;
        if (options.each) {
          std::printf("  %-30s %4d %5d %8.2f %8.3f%% %9d %7d %7d\n",
                      subject.subject.face.file.c_str(), static_cast<int>(subject.subject.degrees),
                      kDeflashLevels[level], r.shineOff, share, r.backdropChanged,
                      r.backdropLargest, r.backdropNew);
        }
      }
      // How much more often the change steps across the cells' edges than within them.
      const double within = 1.0 * sum.steps[0] / std::max(sum.pairs[0], 1);
      const double across = 1.0 * sum.steps[1] / std::max(sum.pairs[1], 1);
      std::printf("%-9s %5d %5d %10.2f %8.3f%% %8.3f%% %11.2f", group, count, kDeflashLevels[level],
                  shineOff / std::max(count, 1), stepped / std::max(count, 1), worst,
                  (across + 1e-4) / (within + 1e-4));
      if (std::string_view(group) == "studio") {
        std::printf(" %9d %9d %9d", sum.backdrop, sum.backdropChanged, sum.backdropLargest);
        if (!options.earlierBackdrops.empty()) std::printf(" %9d", sum.backdropNew);
      }
      std::printf("\n");
    }
  }
  return 0;
}

}  // namespace
}  // namespace mirel::tools

int main(int argc, char** argv) {
  mirel::tools::Options options;
  CLI::App app("Measures what lipstick changes on teeth and deflash on the background");
  mirel::tools::AddEvaluationFlags(app, options.flags, "Has no limits: it only measures", true);
  app.add_flag("--deflash", options.deflash, "Measure deflash on the studio portraits");
  app.add_flag("--labelled", options.labelled,
               "Start from the labelled points instead of detection");
  app.add_flag("--light-backdrop", options.lightBackdrop,
               "With --deflash, paint a light grey all round each labelled head");
  app.add_flag("--each", options.each, "With --deflash, list every face");
  app.add_flag("--close-ups", options.closeUps,
               "With --deflash, let the sheets show the upper half of each face at full size");
  app.add_option("--only", options.only, "Measure only the photographs whose names hold this");
  app.add_option("--backdrops", options.backdrops,
                 "With --deflash, mark the backdrop that is changed in pictures in this folder");
  app.add_option("--earlier-backdrops", options.earlierBackdrops,
                 "With --deflash, count the backdrop changed that the pictures here do not mark");
  app.add_option("--sheets", options.sheets, "Write before and after sheets into this folder");
  app.add_flag("--faults", options.faults,
               "Sheets only of the open smiles on which lipstick paints over 20% of the teeth, and "
               "of the closed mouths that analysis opens or lipstick strips; with their names");
  app.add_option("--zoom", options.zoom,
                 "Draw each pixel of the lips' sheets this many times as wide")
      ->check(CLI::Range(1, 8));
  app.add_flag("--grey", options.grey, "Make every picture grey before it is measured");
  app.add_option("--scale", options.scale,
                 "Scale every picture by this before it is measured, as small faces on the web")
      ->check(CLI::Range(0.1, 1.0));
  return mirel::tools::RunEvaluation(app, argc, argv, [&] {
    return options.deflash ? mirel::tools::RunDeflash(options) : mirel::tools::RunLips(options);
  });
}
