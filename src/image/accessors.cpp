/*
 * Compares, matches and brightens luma where it lies in the image. MirrorSsim and MirrorMatcher
 * gather the same Moments and pass them through LimitCount and then Similarity, so their scores
 * agree. The matcher copies its pixels once and keeps the pattern's own sums, which leaves Score
 * to gather the rest for each corner. HighlightBlend is the one that writes to the image.
 */
#include "image/accessors.h"

#include "base/fixed_point.h"

namespace mirel {
namespace {

int64_t SumLuma(const EngineImage& image, const Rect& rect) {
  return WithLuma(image, Intersect(rect, Bounds(image)), [](auto luma) {
    int64_t sum = 0;
    for (int y = 0; y < luma.height; ++y) {
      // 32 bits hold a row of over 16 million white samples; only the total needs 64.
      uint32_t rowSum = 0;
      for (int x = 0; x < luma.width; ++x) rowSum += luma.at(x, y);
      sum += rowSum;
    }
    return sum;
  });
}

// Sums over pairs of samples a and b.
struct Moments {
  int64_t count = 0;
  int64_t a = 0;
  int64_t b = 0;
  int64_t squares = 0;  // a^2 + b^2
  int64_t products = 0;
};

template <int kStep>
Moments SumMirrored(ChannelView<kStep> first, ChannelView<kStep> second) {
  Moments sums = {.count = int64_t{first.width} * first.height};
  for (int y = 0; y < first.height; ++y) {
    const uint8_t* forward = first.row(y);
    // Starts at the last sample of the row and is read at falling addresses: in rows of 4, sample
    // 0 pairs with sample 3.
    const uint8_t* backward = &second.at(second.width - 1, y);
    uint32_t sumA = 0, sumB = 0, squares = 0, products = 0;  // These hold any one row.
    for (int x = 0; x < first.width; ++x) {
      const uint32_t a = forward[x * kStep];
      const uint32_t b = backward[-x * kStep];
      sumA += a;
      sumB += b;
      squares += a * a + b * b;
      products += a * b;
    }
    sums.a += sumA;
    sums.b += sumB;
    sums.squares += squares;
    sums.products += products;
  }
  return sums;
}

// The same means from few enough pairs for Similarity to stay within 64 bits.
Moments LimitCount(const Moments& sums) {
  // With this many white pairs, 2 * 1024 * a * b in Similarity is about 2.3 * 10^18, a quarter of
  // the int64_t range.
  constexpr int64_t kMaxCount = 1 << 17;
  if (sums.count <= kMaxCount) return sums;
  const auto scale = [&](int64_t sum) {
    // Quotient and remainder are scaled apart so that sum * kMaxCount is never formed. For a count
    // of 200000 and a sum of 25000100: 125 * 131072 + 100 * 131072 / 200000 = 16384065.
    return sum / sums.count * kMaxCount + sum % sums.count * kMaxCount / sums.count;
  };
  return {kMaxCount, scale(sums.a), scale(sums.b), scale(sums.squares), scale(sums.products)};
}

// (2 ma mb + C1) / (ma^2 + mb^2 + C1) * (2 cov + C2) / (var a + var b + C2) in Q10, with every term
// multiplied by count^2.
int Similarity(const Moments& sums) {
  const int64_t c1 = 6659 * Square(sums.count);   // (0.01 * 255)^2 in Q10.
  const int64_t c2 = 59927 * Square(sums.count);  // (0.03 * 255)^2 in Q10.
  const int64_t meanProduct = sums.a * sums.b;
  const int64_t meanSquares = Square(sums.a) + Square(sums.b);
  // The numerator is in Q10 and the denominator is not, hence c1 >> 10, which also keeps the
  // divisor above zero for two black rectangles. Large flat rectangles of luma 100 and 200 get 819
  // here and 1024 from the second factor, so they score 819.
  const int64_t luminance = (2 * kOneQ10 * meanProduct + c1) / (meanSquares + (c1 >> 10));

  const int64_t numerator = 2 * kOneQ10 * (sums.count * sums.products - meanProduct) + c2;
  const int64_t denominator = sums.count * sums.squares - meanSquares + (c2 >> 10);
  // luminance * numerator / denominator, without forming the product.
  const int64_t similarity =
      luminance * (numerator / denominator) + luminance * (numerator % denominator) / denominator;
  return static_cast<int>(RoundShift<10>(similarity));
}

// `weight` is in Q16.
uint8_t Highlight(int luma, int highlight, int weight) {
  const int low = std::max(luma + highlight - 255, 0);
  const int high = std::min(luma + highlight, 255);
  // For luma 100 and highlight 200, low is 45, high is 255 and the target 45 + 128 = 173; a weight
  // of 32768 then gives 136. Highlight 128 gives a target of 57, below the pixel, which therefore
  // stays at 100.
  const int target = low + (((high - low) * Square(highlight)) >> 16);
  if (luma >= target) return static_cast<uint8_t>(luma);
  return ClampToByte(luma + static_cast<int>((int64_t{weight} * (target - luma)) >> 16));
}

}  // namespace

Brighter CompareLumaSums(const EngineImage& image, const Rect& first, const Rect& second) {
  // Sums, not means: a larger rectangle can win with darker pixels. A tie goes to
  // kSecondOrNeither.
  return SumLuma(image, first) > SumLuma(image, second) ? Brighter::kFirst
                                                        : Brighter::kSecondOrNeither;
}

int MirrorSsim(const EngineImage& image, const Rect& first, const Rect& second) {
  if (!IsImageValid(&image) || SizeOf(first) != SizeOf(second) ||
      !IsRectInside(first, SizeOf(image)) || !IsRectInside(second, SizeOf(image))) {
    return 0;
  }
  const Moments sums = WithLuma(image, first, [&]<int kStep>(ChannelView<kStep> luma) {
    return SumMirrored(luma, ChannelView<kStep>(LumaOf(image).crop(second)));
  });
  return Similarity(LimitCount(sums));
}

namespace {

// `corners` holds top-left positions, so 5 columns of corners and a pattern 20 wide cover 24
// columns.
Rect CoveredArea(const Rect& pattern, const Rect& corners) {
  return {corners.x, corners.y, corners.width + pattern.width - 1,
          corners.height + pattern.height - 1};
}

}  // namespace

bool MirrorMatcher::Fits(const EngineImage& image, const Rect& pattern, const Rect& corners) {
  return IsImageValid(&image) && !IsEmpty(pattern) && !IsEmpty(corners) &&
         IsRectInside(pattern, SizeOf(image)) &&
         IsRectInside(CoveredArea(pattern, corners), SizeOf(image));
}

MirrorMatcher MirrorMatcher::Create(Heap& heap, const EngineImage& image, const Rect& pattern,
                                    const Rect& corners) {
  MirrorMatcher matcher;
  const Rect area = CoveredArea(pattern, corners);
  matcher.mirrored_ = CopyChannel(heap, LumaOf(image).crop(pattern));
  if (!matcher.mirrored_) return matcher;
  for (int y = 0; y < pattern.height; ++y) {
    uint8_t* row = matcher.mirrored_.row(y);
    // Mirrored once here, so that Score can read both rows forwards.
    std::reverse(row, row + pattern.width);
    uint32_t sum = 0, squares = 0;  // These hold any one row.
    for (int x = 0; x < pattern.width; ++x) {
      sum += row[x];
      squares += uint32_t{row[x]} * row[x];
    }
    matcher.sumA_ += sum;
    matcher.squaresA_ += squares;
  }
  // Copied last because operator bool tests area_ alone: a matcher that tests true has its pattern
  // too.
  matcher.area_ = CopyChannel(heap, LumaOf(image).crop(area));
  matcher.origin_ = Origin(area);
  return matcher;
}

int MirrorMatcher::Score(Point corner) const {
  // The corner is not checked here, and one outside the `corners` given to Create would index
  // beyond area_.
  const Point offset = corner - origin_;
  const int width = mirrored_.width;
  Moments sums = {.count = int64_t{width} * mirrored_.height, .a = sumA_, .squares = squaresA_};
  for (int y = 0; y < mirrored_.height; ++y) {
    const uint8_t* first = mirrored_.row(y);
    const uint8_t* second = area_.row(offset.y + y) + offset.x;
    uint32_t sumB = 0, squaresB = 0, products = 0;  // These hold any one row.
    for (int x = 0; x < width; ++x) {
      const uint32_t b = second[x];
      sumB += b;
      squaresB += b * b;
      products += first[x] * b;
    }
    sums.b += sumB;
    sums.squares += squaresB;
    sums.products += products;
  }
  return Similarity(LimitCount(sums));
}

void HighlightBlend(const EngineImage& image, ConstGrayView patch, ConstGrayView mask,
                    const Rect& placement, int strength) {
  // Keeps strength * mask within an int for mask values up to 255.
  constexpr int kMaxStrength = INT32_MAX / 255;
  strength = std::clamp(strength, 0, kMaxStrength);
  // An odd spare column or row goes to the left or top: a patch 4 wide in a placement 7 wide
  // starts at 2.
  const Rect placed = {placement.x + (placement.width - patch.width + 1) / 2,
                       placement.y + (placement.height - patch.height + 1) / 2, patch.width,
                       patch.height};
  const Rect visible = Intersect(placed, Bounds(image));
  if (IsEmpty(visible)) return;

  // A patch placed at x = -3 is visible from image column 0, which is its own column 3.
  const Rect inPatch = Translate(visible, Point{} - Origin(placed));
  const ConstGrayView highlights = patch.crop(inPatch);
  const ConstGrayView weights = mask.crop(inPatch);
  WithLuma(image, visible, [&](auto luma) {
    for (int y = 0; y < luma.height; ++y) {
      for (int x = 0; x < luma.width; ++x) {
        luma.at(x, y) = Highlight(luma.at(x, y), highlights.at(x, y), strength * weights.at(x, y));
      }
    }
  });
}

}  // namespace mirel
