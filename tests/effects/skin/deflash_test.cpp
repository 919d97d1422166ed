// Deflash on a drawn face, through ZelProcess: shine beside a light background.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "support/canvas.h"
#include "support/portrait.h"
#include "tests/effects/photographed_face.h"
#include "tests/testing.h"

namespace mirel {
namespace {

using support::Frame;
using support::LabelledFace;
using support::LabelledPicture;
using support::Portrait;
using support::Rgba;
using support::Vec2;

constexpr Rgba kBackground = {200, 200, 200};
constexpr Rgba kSkin = {200, 150, 125};
constexpr Rgba kDarkSkin = {88, 68, 58};

// An upright oval face of 220 x 280 pixels on a light grey, with its 68 points where the labels
// put them, and a nearly grey shine on the forehead a little inside its edge, where the skin's
// coarse mask ends. The picture has a faint grain, so that the skin has a spread of colours.
class ShinyFace {
 public:
  static constexpr Vec2 kCentre = {200, 210};
  static constexpr Vec2 kRadii = {110, 140};
  static constexpr double kEyeLevel = 180;

  ShinyFace(Vec2 shine, double shineRadius, Rgba skin = kSkin, Rgba background = kBackground)
      : skin_(skin), background_(background) {
    AddPoints();
    features_ = {Part(0, 6), Part(6, 6), Part(12, 6), Part(18, 6), Part(32, 12)};
    source_.picture = support::Picture(400, 420, background_);
    for (int y = 0; y < source_.picture.height; ++y) {
      for (int x = 0; x < source_.picture.width; ++x) Paint({x, y}, shine, shineRadius);
    }
    const Vec2 leftEye = MiddleOf(12, 6);
    const Vec2 rightEye = MiddleOf(18, 6);
    face_.leftEye = leftEye;
    face_.rightEye = rightEye;
    face_.mouth = MiddleOf(32, 12);
    face_.nose = face_.points[26];
    face_.side = 2.2 * face_.EyeDistance();
    face_.centre = {kCentre.x, leftEye.y + 0.23 * face_.side};
    source_.faces = {face_};
  }

  const LabelledPicture& source() const { return source_; }

  bool IsFace(Point pixel) const {
    const Vec2 from = (ToVec(pixel) - kCentre);
    return std::hypot(from.x / kRadii.x, from.y / kRadii.y) < 1;
  }

  // Skin, and not within 2 pixels of the brows, the eyes or the lips.
  bool IsBareSkin(Point pixel) const {
    if (!IsFace(pixel)) return false;
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        if (IsFeature({pixel.x + dx, pixel.y + dy})) return false;
      }
    }
    return true;
  }

 private:
  static Vec2 ToVec(Point pixel) { return {1.0 * pixel.x, 1.0 * pixel.y}; }

  static Vec2 OnOval(double angle) {
    return {kCentre.x + kRadii.x * std::cos(angle), kCentre.y + kRadii.y * std::sin(angle)};
  }

  Vec2 MiddleOf(int first, int count) const {
    Vec2 sum;
    for (int i = first; i < first + count; ++i) sum = sum + face_.points[i];
    return sum * (1.0 / count);
  }

  // Clockwise on screen, as the labels run.
  void AddPoints() {
    std::vector<Vec2>& p = face_.points;
    // Brows: inner end, lower edge, outer end, upper edge; the right one from its inner end along
    // the upper edge.
    p = {{180, 152}, {162, 154}, {142, 156}, {125, 158}, {142, 146}, {162, 144},
         {220, 152}, {238, 144}, {258, 146}, {275, 158}, {258, 156}, {238, 154}};
    // Eyes: the left from its inner corner along the lower lid, the right along the upper one.
    const auto eye = [&](double inner, double outer, double lid) {
      const double third = (outer - inner) / 3;
      p.insert(p.end(), {{inner, kEyeLevel},
                         {inner + third, kEyeLevel + lid},
                         {inner + 2 * third, kEyeLevel + lid},
                         {outer, kEyeLevel},
                         {inner + 2 * third, kEyeLevel - lid},
                         {inner + third, kEyeLevel - lid}});
    };
    eye(177, 133, 7);
    eye(223, 267, -7);
    // Nose: bridge, midpoint, tip, right wing, right nostril, base, left nostril, left wing.
    p.insert(p.end(), {{200, 185},
                       {200, 212},
                       {200, 238},
                       {216, 240},
                       {208, 247},
                       {200, 250},
                       {192, 247},
                       {184, 240}});
    // Outer lips from the left corner along the top, then back along the bottom.
    for (int i = 0; i <= 6; ++i) {
      p.push_back({170 + 10.0 * i, 275 - 8 * std::sin(std::numbers::pi * i / 6)});
    }
    for (int i = 5; i >= 1; --i) {
      p.push_back({170 + 10.0 * i, 275 + 10 * std::sin(std::numbers::pi * i / 6)});
    }
    p.insert(p.end(), {{185, 275}, {200, 275}, {215, 275}});
    // The jaw from eye level on the right round the chin to eye level on the left.
    const double top = std::asin((kEyeLevel - kCentre.y) / kRadii.y);
    for (int i = 0; i < 15; ++i) p.push_back(OnOval(top + (std::numbers::pi - 2 * top) * i / 14));
    // The inner lips: a closed mouth.
    for (int i = 0; i < 2; ++i) p.insert(p.end(), {{185, 275}, {200, 275}, {215, 275}});
  }

  std::vector<Vec2> Part(int first, int count) const {
    return {face_.points.begin() + first, face_.points.begin() + first + count};
  }

  bool IsFeature(Point pixel) const {
    return std::ranges::any_of(features_,
                               [&](const auto& part) { return test::IsInside(part, pixel); });
  }

  void Paint(Point pixel, Vec2 shine, double shineRadius) {
    // A grain of -2 to 2, the same on every run.
    const int grain = static_cast<int>((pixel.x * 7919u + pixel.y * 104729u) % 5) - 2;
    const auto grained = [grain](Rgba c) {
      const auto add = [grain](uint8_t v) {
        return static_cast<uint8_t>(std::clamp(v + grain, 0, 255));
      };
      return Rgba{add(c.r), add(c.g), add(c.b)};
    };
    source_.picture.at(pixel.x, pixel.y) = grained(ColourAt(pixel, shine, shineRadius));
  }

  Rgba ColourAt(Point pixel, Vec2 shine, double shineRadius) const {
    if (!IsFace(pixel)) return background_;
    // Brows, eyes and lips.
    constexpr Rgba kFeatures[] = {
        {70, 50, 40}, {70, 50, 40}, {230, 230, 230}, {230, 230, 230}, {170, 90, 95}};
    for (size_t i = 0; i < features_.size(); ++i) {
      if (test::IsInside(features_[i], pixel)) return kFeatures[i];
    }
    const double share =
        std::exp(-std::pow(support::Length(ToVec(pixel) - shine) / shineRadius, 2));
    const auto mix = [share](uint8_t skin, uint8_t bright) {
      return static_cast<uint8_t>(std::lround(skin + share * (bright - skin)));
    };
    return {mix(skin_.r, 248), mix(skin_.g, 242), mix(skin_.b, 236)};
  }

  Rgba skin_;
  Rgba background_;
  LabelledFace face_ = {.file = "drawn", .person = "drawn", .roll = 0};
  std::vector<std::vector<Vec2>> features_;
  LabelledPicture source_;
};

// The longest straight run of pixels, down a column or along a row of the face, across which the
// change of some component steps by more than 4.
int LongestStraightStep(const Frame& before, const Frame& after, const ShinyFace& face) {
  const auto change = [&](int c, int x, int y) {
    return after.sample(c, x, y) - before.sample(c, x, y);
  };
  const auto steps = [&](Point a, Point b) {
    if (!face.IsBareSkin(a) || !face.IsBareSkin(b)) return false;
    for (int c = 0; c < 3; ++c) {
      if (std::abs(change(c, a.x, a.y) - change(c, b.x, b.y)) > 4) return true;
    }
    return false;
  };
  int longest = 0;
  for (const bool down : {true, false}) {
    const int lines = down ? before.width() - 1 : before.height() - 1;
    const int length = down ? before.height() : before.width();
    for (int line = 0; line < lines; ++line) {
      int run = 0;
      for (int i = 0; i < length; ++i) {
        const Point a = down ? Point{line, i} : Point{i, line};
        const Point b = down ? Point{line + 1, i} : Point{i, line + 1};
        run = steps(a, b) ? run + 1 : 0;
        longest = std::max(longest, run);
      }
    }
  }
  return longest;
}

// Luma taken off, on the mean of the pixels within the shine's radius.
double ShineTakenOff(const Frame& before, const Frame& after, Vec2 shine, double radius) {
  double sum = 0;
  int count = 0;
  for (int y = static_cast<int>(shine.y - radius); y <= shine.y + radius; ++y) {
    for (int x = static_cast<int>(shine.x - radius); x <= shine.x + radius; ++x) {
      if (support::Length(Vec2{1.0 * x, 1.0 * y} - shine) > radius) continue;
      sum += before.luma(x, y) - after.luma(x, y);
      ++count;
    }
  }
  return sum / count;
}

// Shine on the temple, a little inside the face's edge, where the skin's coarse mask ends.
constexpr Vec2 kTempleShine = {140, 135};
constexpr double kTempleShineRadius = 14;

// Deflash at full level in three formats: the shine on the temple is taken off, and `check` is
// called with the picture before and after.
template <typename Check>
void ExpectTempleShineTakenOff(const ShinyFace& face, Check check) {
  for (const ImageFormat format : {FORMAT_YUYV, FORMAT_YUV422P, FORMAT_NV12}) {
    SCOPED_TRACE(support::FormatName(format));
    const Portrait portrait(face.source(), format);
    const Frame& before = portrait.original();
    const Frame after = portrait.Processed(support::ConfigurationWith(FEATURE_DEFLASH, 255));
    EXPECT_GT(ShineTakenOff(before, after, kTempleShine, kTempleShineRadius), 15);
    check(before, after);
  }
}

// Beside the light grey the change fades out with no straight edge.
TEST(Deflash, TakesShineOffBesideALightBackgroundWithNoStraightEdge) {
  const ShinyFace face(kTempleShine, kTempleShineRadius);
  ExpectTempleShineTakenOff(face, [&](const Frame& before, const Frame& after) {
    EXPECT_LT(LongestStraightStep(before, after, face), 4);
  });
}

// The brightest pixel within the face's narrower radius of its centre: the shine, however the face
// is turned.
Point BrightestOfFace(const Frame& frame) {
  Point brightest = {};
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      if (support::Length(Vec2{1.0 * x, 1.0 * y} - ShinyFace::kCentre) > ShinyFace::kRadii.x) {
        continue;
      }
      if (frame.luma(x, y) > frame.luma(brightest.x, brightest.y)) brightest = {x, y};
    }
  }
  return brightest;
}

// A dark face turned on light grey, in a box as loose as detection may give it: the middle of the
// box takes in some of the grey beside the head, which must not pass for the face's skin, nor its
// brightness for the face's shine.
TEST(Deflash, LeavesTheLightBackgroundOfATurnedDarkFaceAsItWas) {
  constexpr Vec2 kShine = {200, 150};
  constexpr double kRadius = 16;
  constexpr double kLooseBox = 1.8;
  const ShinyFace face(kShine, kRadius, kDarkSkin);
  for (const double degrees : {-30.0, 30.0}) {
    SCOPED_TRACE(degrees);
    LabelledPicture turned = face.source().Transformed(1, degrees);
    turned.faces[0].side *= kLooseBox;
    const Portrait portrait(turned);
    const Frame& before = portrait.original();
    const Frame after = portrait.Processed(support::ConfigurationWith(FEATURE_DEFLASH, 255));
    // Beyond a circle round the turned face, and light.
    int background = 0;
    int changed = 0;
    for (int y = 0; y < before.height(); ++y) {
      for (int x = 0; x < before.width(); ++x) {
        const Vec2 from = Vec2{1.0 * x, 1.0 * y} - ShinyFace::kCentre;
        if (support::Length(from) < 1.1 * ShinyFace::kRadii.y || before.luma(x, y) < 150) {
          continue;
        }
        ++background;
        int move = 0;
        for (int c = 0; c < 3; ++c) {
          move = std::max(move, std::abs(after.sample(c, x, y) - before.sample(c, x, y)));
        }
        changed += move > 1;
      }
    }
    EXPECT_GT(background, 50000);
    EXPECT_EQ(changed, 0);
    const Point shine = BrightestOfFace(before);
    EXPECT_GT(ShineTakenOff(before, after, {1.0 * shine.x, 1.0 * shine.y}, kRadius / 2), 25);
  }
}

// The largest change of luma on the skin within `reach` pixels of what lies beyond the face.
int LargestChangeAtTheFaceEdge(const Frame& before, const Frame& after, const ShinyFace& face,
                               int reach) {
  int largest = 0;
  for (int y = reach; y < before.height() - reach; ++y) {
    for (int x = reach; x < before.width() - reach; ++x) {
      if (!face.IsFace({x, y})) continue;
      bool atEdge = false;
      for (int d = -reach; d <= reach; ++d) {
        atEdge = atEdge || !face.IsFace({x + d, y}) || !face.IsFace({x, y + d});
      }
      if (atEdge) largest = std::max(largest, std::abs(before.luma(x, y) - after.luma(x, y)));
    }
  }
  return largest;
}

// On a dark backdrop that is not skin, the weights that reach the backdrop are cut there and fade
// out inside the skin. Cut hard, the skin up to the edge would be darkened toward the dark beside
// it.
TEST(Deflash, FadesOutInsideTheSkinBesideADarkBackground) {
  const ShinyFace face(kTempleShine, kTempleShineRadius, kSkin, {30, 40, 70});
  ExpectTempleShineTakenOff(face, [&](const Frame& before, const Frame& after) {
    EXPECT_LE(LargestChangeAtTheFaceEdge(before, after, face, 3), 6);
  });
}

}  // namespace
}  // namespace mirel
