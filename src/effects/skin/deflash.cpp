#include "effects/skin/deflash.h"

#include <algorithm>
#include <array>

#include "effects/colour_blend.h"
#include "effects/skin/deflash_correction.h"
#include "effects/skin/deflash_mask.h"
#include "effects/skin/face_regions.h"
#include "image/accessors.h"
#include "image/box_filter.h"
#include "image/mask.h"
#include "image/resize.h"
#include "image/tone.h"

namespace mirel {
namespace {

// Skin above this shines, however bright the face is.
constexpr int kAlwaysShiny = 230;

// The level at which the weights would be full.
constexpr int kFullDeflashLevel = 340;

// Raises the blurred edge of a shiny patch: half of its value is enough for full weight.
constexpr std::array<uint8_t, 128> kDeflashMaskCurve = {
    0,   3,   5,   8,   10,  13,  15,  18,  21,  23,  26,  28,  31,  33,  36,  39,  41,  44,  46,
    49,  51,  54,  56,  59,  61,  64,  66,  69,  71,  74,  76,  79,  81,  84,  86,  89,  91,  94,
    96,  98,  101, 103, 106, 108, 110, 113, 115, 117, 120, 122, 124, 127, 129, 131, 134, 136, 138,
    140, 143, 145, 147, 149, 151, 154, 156, 158, 160, 162, 164, 166, 168, 170, 172, 174, 176, 178,
    180, 182, 184, 186, 188, 190, 192, 194, 196, 197, 199, 201, 203, 204, 206, 208, 210, 211, 213,
    215, 216, 218, 219, 221, 222, 224, 225, 227, 228, 230, 231, 232, 234, 235, 236, 238, 239, 240,
    241, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255};

bool TakesPart(const FaceEntry& face) {
  return face.firstEyeBox.width != 0 && face.secondEyeBox.width != 0;
}

// The luma at the pixels that the skin mask stands for, blurred by a sixth of the smallest face.
Status BlurLumaAtMask(const Beautifier& beautifier, GrayView luma) {
  int side = std::max(beautifier.image.width, beautifier.image.height);
  for (const FaceEntry& face : beautifier.faceEntries) {
    const Rect rect = beautifier.WorkToImage(face.rect);
    if (TakesPart(face)) side = std::min({side, rect.width, rect.height});
  }
  ExtractLumaRegion(beautifier.image, kDeflashMaskScale, luma);
  return BoxFilterPlane(*beautifier.heap, luma, side / (6 * kDeflashMaskScale));
}

// The cells of a face's skin box in a plane that is `scale` times smaller than the image.
Rect CellsOfFace(const Beautifier& beautifier, const FaceEntry& face, int scale, Size plane) {
  const Rect box = SkinBoxOf(face, kExpandedFaceTrim);
  const Rect pixels = beautifier.WorkToImage(GrowRectEven(EvenRect(box), {}, beautifier.workSize));
  const auto cells = [scale](int length) { return DivideRoundingUp(std::max(length, 0), scale); };
  return Intersect({cells(pixels.x), cells(pixels.y), cells(pixels.width), cells(pixels.height)},
                   Bounds(plane));
}

// Sets the weights of the skin that is brighter than the face's blurred luma gets anywhere.
void MarkShine(const Beautifier& beautifier, ConstGrayView skin, ConstGrayView blurredLuma,
               DeflashFace& face, GrayView weights) {
  const Rect coarse = CellsOfFace(beautifier, *face.entry, kDeflashMaskScale, skin.size());
  int skinCells = 0;
  for (int y = coarse.y; y < Bottom(coarse); ++y) {
    for (int x = coarse.x; x < Right(coarse); ++x) {
      if (skin.at(x, y) == 0) continue;
      ++skinCells;
      face.deflashPeak = std::max<int>(face.deflashPeak, blurredLuma.at(x, y));
    }
  }
  if (skinCells == 0) return;

  const int threshold = std::min(face.deflashPeak, kAlwaysShiny);
  const Channel luma = LumaOf(beautifier.image);
  const Rect fine = CellsOfFace(beautifier, *face.entry, kDeflashMapScale, weights.size());
  int64_t shinyCells = 0;
  for (int y = fine.y; y < Bottom(fine); ++y) {
    for (int x = fine.x; x < Right(fine); ++x) {
      if (skin.at(x / 2, y / 2) == 0) continue;
      if (luma.at(x * kDeflashMapScale, y * kDeflashMapScale) <= threshold) continue;
      weights.at(x, y) = 255;
      ++shinyCells;
    }
  }
  const int side = std::max(face.entry->rect.width, face.entry->rect.height);
  face.deflashFace = shinyCells > 0;
  face.deflashStep =
      static_cast<uint8_t>(100 * shinyCells <= 2 * skinCells ? side / 32 : side / 16);
}

// Eyes and teeth may shine.
void SpareEyesAndMouth(const FaceEntry& face, Size workSize, GrayView weights) {
  const auto clear = [&](const Rect& box) {
    FillRect(weights, ScaleRectQ10(box, ScaleBetween(workSize, weights.size())), 0);
  };
  for (const Rect& eye : {face.firstEyeBox, face.secondEyeBox}) {
    if (Intersect(eye, face.rect) == eye) clear(eye);
  }
  clear(MouthRectFromEyes(face, workSize));
}

// Leaves 255 in `weights` where a face shines, and 0 elsewhere.
Status FindShine(const Beautifier& beautifier, std::span<DeflashFace> faces, ConstGrayView skin,
                 GrayView weights) {
  const GrayImage luma = GrayImage::Allocate(*beautifier.heap, skin.size());
  if (!luma) return Status::kOutOfMemory;
  MIREL_TRY(BlurLumaAtMask(beautifier, luma));
  for (DeflashFace& face : faces) {
    if (TakesPart(*face.entry) && face.deflashMean)
      MarkShine(beautifier, skin, luma, face, weights);
  }
  for (const DeflashFace& face : faces) {
    if (face.deflashFace) SpareEyesAndMouth(*face.entry, beautifier.workSize, weights);
  }
  return Status::kOk;
}

// The faces in a plane of half the weight map's size.
struct FaceSpan {
  Rect area;  // Round all of them, with a margin.
  int smallestSide;
};

FaceSpan SpanOfFaces(const Beautifier& beautifier, Size plane) {
  const ScaleFactors toPlane = {beautifier.imageToWork.x / (2 * kDeflashMapScale),
                                beautifier.imageToWork.y / (2 * kDeflashMapScale)};
  const auto boxOf = [&](const FaceEntry& face) {
    return ScaleRectQ10(ExpandFaceRect(face, beautifier.workSize), toPlane);
  };
  Rect all = boxOf(beautifier.faceEntries.front());
  int side = std::max(plane.width, plane.height);
  for (const FaceEntry& face : beautifier.faceEntries) {
    const Rect box = boxOf(face);
    all = Union(all, box);
    side = std::min({side, box.width, box.height});
  }
  const int margin = side / 4;
  return {Intersect(GrowRectEven(all, {-margin, -margin, margin, margin}, plane), Bounds(plane)),
          side};
}

// Each sample of `half` is set where one of the four that it stands for is.
void HalveMarks(ConstGrayView marks, const Rect& area, GrayView half) {
  for (int y = area.y; y < Bottom(area); ++y) {
    const uint8_t* upper = marks.row(2 * y);
    const uint8_t* lower = marks.row(2 * y + 1);
    uint8_t* row = half.row(y);
    for (int x = area.x; x < Right(area); ++x) {
      row[x] = upper[2 * x] | upper[2 * x + 1] | lower[2 * x] | lower[2 * x + 1];
    }
  }
}

// The window of the weights' last blur at half their size, for the faces' smallest side there.
int LastSofteningWindow(int side) { return std::max(side / 24, 2); }

// Widens the marks, gives them a soft edge and scales them to the level.
Status SoftenWeights(const Beautifier& beautifier, const FaceSpan& span, GrayView weights) {
  Heap& heap = *beautifier.heap;
  const GrayImage marks = GrayImage::Zeroed(heap, {weights.width / 2, weights.height / 2});
  if (!marks) return Status::kOutOfMemory;
  const auto [area, side] = span;
  HalveMarks(weights, area, marks);
  MIREL_TRY(BoxFilterPlane(heap, marks, area, side / 30));
  for (uint8_t& mark : marks.samples()) mark = mark > 16 ? 255 : 0;

  const GrayImage soft = GrayImage::CopyOf(heap, marks);
  if (!soft) return Status::kOutOfMemory;
  MIREL_TRY(BoxFilterPlane(heap, soft, area, side / 8));
  const int gain = BlendWeight(beautifier.deflashLevel, kFullDeflashLevel);
  CombinePlanes(soft.crop(area), marks.crop(area), [gain](uint8_t blurred, uint8_t mark) {
    const uint8_t raised = kDeflashMaskCurve[std::min<int>(blurred, kDeflashMaskCurve.size() - 1)];
    return RoundShiftUp<12>(std::max(mark, raised) * gain);
  });
  MIREL_TRY(BoxFilterPlane(heap, soft, area, LastSofteningWindow(side)));
  ResizeGrayPlane(soft, weights);
  return Status::kOk;
}

// Cells of the skin mask from its edge within which the mask alone says what is skin.
constexpr int kSkinEdgeCells = 2;

// Whether the mask holds skin all round a cell.
bool IsInsideSkin(ConstGrayView skin, Point cell) {
  const Rect round = Intersect({cell.x - kSkinEdgeCells, cell.y - kSkinEdgeCells,
                                2 * kSkinEdgeCells + 1, 2 * kSkinEdgeCells + 1},
                               Bounds(skin.size()));
  for (int y = round.y; y < Bottom(round); ++y) {
    for (int x = round.x; x < Right(round); ++x) {
      if (skin.at(x, y) == 0) return false;
    }
  }
  return true;
}

// Whether the pixel of a weight is skin. Inside a face's outline it is, and inside the mask, shine
// that has lost the skin's colour too; at the mask's edge, whose coarse cells take in some of what
// lies beyond, and outside it, its colour tells.
bool IsSkin(std::span<const DeflashFace> faces, ConstGrayView skin, Yuv colour, Point pixel) {
  const Point cell = {pixel.x / kDeflashMaskScale, pixel.y / kDeflashMaskScale};
  return std::ranges::any_of(
             faces, [pixel](const DeflashFace& face) { return face.outline.Holds(pixel); }) ||
         IsInsideSkin(skin, cell) || std::ranges::any_of(faces, [colour](const DeflashFace& face) {
           return face.skinColours && face.skinColours->ContainsLit(colour);
         });
}

// The softened weights reach past the skin: what is not skin keeps its colour. Where they are cut
// they fade as smoothly as they were softened: skin is marked in a plane of the weights' size,
// blurred and stretched so that it falls from full to nothing inside the skin, and the weights are
// scaled by it.
Status KeepToSkin(const Beautifier& beautifier, std::span<const DeflashFace> faces,
                  ConstGrayView skin, const FaceSpan& span, GrayView weights) {
  Heap& heap = *beautifier.heap;
  const GrayImage keep = GrayImage::Zeroed(heap, weights.size());
  if (!keep) return Status::kOutOfMemory;
  const Rect& half = span.area;
  const Rect area =
      Intersect({2 * half.x, 2 * half.y, 2 * half.width, 2 * half.height}, weights.bounds());
  const PixelReader pixels(beautifier.image);
  for (int y = 0; y < weights.height; ++y) {
    uint8_t* row = weights.row(y);
    for (int x = 0; x < weights.width; ++x) {
      if (!Contains(area, {x, y})) {
        row[x] = 0;
        continue;
      }
      // Only weights are cut: where there are none, the skin is taken to go on.
      const Point pixel = {x * kDeflashMapScale, y * kDeflashMapScale};
      if (row[x] == 0 || IsSkin(faces, skin, pixels.ReadPixel(pixel.x, pixel.y), pixel)) {
        keep.at(x, y) = 255;
      } else {
        row[x] = 0;
      }
    }
  }
  MIREL_TRY(BoxFilterPlane(heap, keep, area, 2 * LastSofteningWindow(span.smallestSide)));
  // A flat plane loses a level to the filter, which the stretch gives back.
  CombinePlanes(weights.crop(area), keep.crop(area), [](uint8_t weight, uint8_t blurred) {
    const int kept = std::clamp(2 * blurred - 253, 0, 255);
    return static_cast<uint8_t>((weight * kept + 127) / 255);
  });
  return Status::kOk;
}

}  // namespace

Status ApplyDeflash(const Beautifier& beautifier) {
  if (std::ranges::none_of(beautifier.faceEntries, TakesPart)) return Status::kNotApplicable;
  const auto faces =
      HeapArray<DeflashFace>::Allocate(*beautifier.heap, beautifier.faceEntries.size());
  const GrayImage weights =
      GrayImage::Zeroed(*beautifier.heap, CellsToCover(beautifier.imageSize(), kDeflashMapScale));
  if (!faces || !weights) return Status::kOutOfMemory;
  for (int i = 0; i < faces.size(); ++i) faces[i].entry = &beautifier.faceEntries[i];

  GrayImage skin;
  MIREL_TRY(BuildDeflashMask(beautifier, faces.span(), skin));
  MIREL_TRY(FindShine(beautifier, faces.span(), skin, weights));
  const FaceSpan span = SpanOfFaces(beautifier, {weights.width / 2, weights.height / 2});
  MIREL_TRY(SoftenWeights(beautifier, span, weights));
  MIREL_TRY(KeepToSkin(beautifier, faces.span(), skin, span, weights));
  return DeflashFaceRegions(beautifier, faces.span(), weights);
}

}  // namespace mirel
