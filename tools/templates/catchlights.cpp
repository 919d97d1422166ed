// Five lamps as an iris mirrors them. They are drawn round (0, 0) in iris radii, which is half a
// template's longer side. The lids fade whatever lies far above or below the middle.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/templates/artwork.h"

namespace mirel::templates {
namespace {

constexpr double kLampFeather = 0.06;

// The lamp, and the faint glow of the light that the iris scatters.
Artwork Catchlight(Size size, const MaskLimits& limits, const Drawing& lamp) {
  constexpr double kScatteredLight = 0.8;
  const Drawing glow = Airbrush({{{0, 0.1}, 1.2, 0.05}});
  const auto inPixels = [size](const Drawing& drawing) -> Drawing {
    const Vec2 middle = {(size.width - 1) / 2.0, (size.height - 1) / 2.0};
    const double radius = std::max(size.width, size.height) / 2.0;
    return [=](Vec2 pixel) { return drawing((pixel - middle) * (1 / radius)); };
  };
  const Drawing mask = Layered(
      {Confined(inPixels(lamp), limits, 2), Confined(inPixels(glow), limits, size.height / 4.0)});
  return {size, limits, mask, inPixels(Layered({lamp, [](Vec2) { return kScatteredLight; }}))};
}

// A rectangle, bent as the cornea bends it.
Drawing Panel(double left, double top, double right, double bottom) {
  const Drawing flat =
      Fill({{left, top}, {right, top}, {right, bottom}, {left, bottom}}, kLampFeather);
  return [=](Vec2 point) { return flat(point * (1 + 0.35 * std::pow(Length(point), 2))); };
}

// Counter-clockwise round the middle of the iris.
Path RoundPupil(double radius, double fromDegrees, double toDegrees) {
  const double length = radius * (toDegrees - fromDegrees) * std::numbers::pi / 180;
  return Arc(Heading(fromDegrees) * radius, length, fromDegrees + 90, toDegrees + 90);
}

}  // namespace

std::vector<Artwork> DrawCatchlights() {
  const Drawing softbox = Panel(-0.56, -0.36, -0.02, 0.04);
  const Drawing ring = Stroke(RoundPupil(0.38, 0, 360), {0.14}, kLampFeather);
  const Drawing twinStrips =
      Layered({Panel(-0.6, -0.22, -0.3, 0.22), Panel(0.3, -0.22, 0.6, 0.22)});
  const Drawing window = Layered({Panel(0, -0.52, 0.24, -0.24), Panel(0.33, -0.52, 0.6, -0.24),
                                  Panel(0, -0.15, 0.24, 0.12), Panel(0.33, -0.15, 0.6, 0.12)});
  const Drawing dishAndReflector =
      Layered({Stroke({{-0.01, -0.2}, {0.01, -0.2}}, {0.5}, kLampFeather),
               Faded(Stroke(RoundPupil(0.58, 205, 335), {0, 0.2, 0.26, 0.2, 0}, 0.1), 0.9)});
  return {
      Catchlight({81, 50}, {0, 0, 80, 49, 246}, softbox),
      Catchlight({180, 130}, {29, 4, 150, 125, 194}, ring),
      Catchlight({206, 100}, {27, 1, 180, 98, 210}, twinStrips),
      Catchlight({66, 97}, {0, 0, 65, 96, 255}, window),
      Catchlight({137, 129}, {0, 0, 136, 128, 140}, dishAndReflector),
  };
}

}  // namespace mirel::templates
