// Paints the built-in make-up templates and writes them, compressed, as the library's table.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "support/picture.h"
#include "tools/templates/artwork.h"
#include "tools/templates/template_encoder.h"

namespace mirel::templates {
namespace {

constexpr char kCommand[] = "paint_templates src/image/resource_table_data.cpp";

// The order of the families numbers the templates: Paint passes each artwork's position on as its
// index, and WriteResourceTable names and lists the arrays in the same order. Moving a family
// renumbers every template after it.
std::vector<Artwork> DrawAll() {
  std::vector<Artwork> all;
  for (const std::vector<Artwork>& family :
       {DrawEyeshadows(), DrawCatchlights(), std::vector{DrawEyeCirclesBowl()}, DrawEyeliners(),
        DrawUpperLashes(), DrawLowerLashes()}) {
    all.insert(all.end(), family.begin(), family.end());
  }
  return all;
}

// Scaled so that the largest value is `peak`. What has any paint keeps at least 1.
GrayImage Rasterise(const Drawing& drawing, Size size, int peak) {
  // The opacities stay in doubles until the whole plane is drawn, since the scale depends on the
  // largest of them. Each pixel is written by one thread alone, but `drawing` is called from
  // several threads at once, so it must not change shared state.
  const auto opacity = Plane<double>::Allocate(DefaultHeap(), size);
#pragma omp parallel for schedule(dynamic)
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) opacity.at(x, y) = drawing({1.0 * x, 1.0 * y});
  }
  const double scale = peak / std::ranges::max(opacity.samples());
  auto plane = GrayImage::Allocate(DefaultHeap(), size);
  // With a peak of 200 and a largest opacity of 0.8 the scale is 250: 0.4 becomes 100, and 0.001,
  // which would round to 0, becomes 1. A plane with no paint stays all zero, because the scale is
  // not applied to a zero.
  std::ranges::transform(opacity.samples(), plane.data, [&](double value) {
    return value > 0 ? ClampToByte(std::max(1, static_cast<int>(std::lround(value * scale)))) : 0;
  });
  return plane;
}

// Says so when the mask does not reach the edges of its limits.
bool FillsItsLimits(size_t index, ConstGrayView mask, const MaskLimits& limits) {
  std::vector<Point> painted;
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      if (mask.at(x, y) != 0) painted.push_back({x, y});
    }
  }
  const Rect box = BoundingBox(painted);
  // `limits.right` and `limits.bottom` are the last painted column and row, while the rectangle's
  // edges lie just past them, hence the added 1. Faint pixels count too, since Rasterise keeps
  // them at 1 or more.
  if (box == RectFromEdges(limits.left, limits.top, limits.right + 1, limits.bottom + 1))
    return true;
  std::fprintf(stderr, "template %zu covers %d,%d to %d,%d instead of %d,%d to %d,%d\n", index,
               box.x, box.y, Right(box) - 1, Bottom(box) - 1, limits.left, limits.top, limits.right,
               limits.bottom);
  return false;
}

support::Picture AsPicture(ConstGrayView plane) {
  support::Picture picture(plane.width, plane.height);
  // Reads the samples as one run, so the rows of the plane must lie end to end.
  std::transform(plane.data, plane.data + Area(plane.size()), picture.pixels.begin(),
                 [](uint8_t value) {
                   return support::Rgba{value, value, value};
                 });
  return picture;
}

// Returns false if a mask misses its limits, but still writes the table and the sheet, so that the
// result can be looked at.
bool Paint(const std::string& tablePath, const std::string& sheetPath) {
  std::vector<Bytes> records;
  std::vector<support::Picture> pictures;
  bool sound = true;
  size_t bytes = 0;
  for (const Artwork& artwork : DrawAll()) {
    const GrayImage mask = Rasterise(artwork.mask, artwork.size, artwork.limits.peak);
    // An artwork without an image gets an empty plane, which EncodeTemplate records as absent. An
    // image is scaled to the full 255, a mask to the peak in its limits.
    const GrayImage image =
        artwork.image ? Rasterise(artwork.image, artwork.size, 255) : GrayImage();
    // `&=` does not short-circuit, so every template that misses its limits is reported in one
    // run.
    sound &= FillsItsLimits(records.size(), mask, artwork.limits);
    records.push_back(EncodeTemplate(image, mask));
    pictures.push_back(AsPicture(mask));
    bytes += records.back().size();
  }
  std::printf("%zu templates in %zu bytes\n", records.size(), bytes);
  if (!sheetPath.empty()) support::SavePicture(support::ContactSheet(pictures, 6), sheetPath);
  WriteResourceTable(tablePath, kCommand, records);
  return sound;
}

}  // namespace

// Each SmoothStep starts one pixel outside the box, so a pixel on the edge keeps some paint and
// the next one out gets none. With a fade of 1, the weight across an edge runs 0, 0.5, 1. Starting
// at 0 instead would empty the edge pixels, and FillsItsLimits would then find the mask too small.
Drawing Confined(Drawing drawing, const MaskLimits& box, double fade) {
  return [=](Vec2 pixel) {
    const double window =
        SmoothStep(-1, fade, pixel.x - box.left) * SmoothStep(-1, fade, box.right - pixel.x) *
        SmoothStep(-1, fade, pixel.y - box.top) * SmoothStep(-1, fade, box.bottom - pixel.y);
    return window > 0 ? window * drawing(pixel) : 0;
  };
}

}  // namespace mirel::templates

int main(int argc, char** argv) {
  CLI::App app("Paints the built-in make-up templates.");
  std::string table;
  std::string sheet;
  app.add_option("table", table, "The source file to write")->required();
  app.add_option("--sheet", sheet, "A picture of all the masks to write as well");
  CLI11_PARSE(app, argc, argv);
  return mirel::templates::Paint(table, sheet) ? 0 : 1;
}
