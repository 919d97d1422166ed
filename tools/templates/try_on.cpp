// Puts every built-in template on real eyes, through ZelProcess, for judging the artwork: one sheet
// for each family, a row for each face, the eye before and then each type at a high level. The eye
// effects without templates get a sheet each too.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "support/canvas.h"
#include "support/portrait.h"

namespace mirel::templates {
namespace {

using support::LabelledPicture;
using support::Picture;
using support::Portrait;
using support::Vec2;

constexpr int kCellWidth = 320;

// One sheet. `types` is the number of columns after the untreated eye, and `choose` receives 1 to
// `types`.
struct Family {
  const char* name;
  FeatureMask feature;
  int types;
  void (*choose)(EngineConfiguration&, int type);
};

// Both lash families switch on the same feature and differ only in the field that `choose` sets.
// Where there is a single type, `choose` does nothing, as the feature and its level are enough.
const Family kFamilies[] = {
    {"eyeshadow", FEATURE_EYESHADOW, 4,
     [](EngineConfiguration& c, int type) {
       // The colours are the same for each type, so the cells of a row differ only in the
       // template.
       c.eyeshadowType = type;
       c.eyeShadowColor1 = {214, 170, 140};  // Champagne.
       c.eyeShadowColor2 = {150, 90, 110};   // Mauve.
       c.eyeShadowColor3 = {80, 45, 70};     // Plum.
     }},
    {"eyeliner", FEATURE_EYELINER, 6,
     [](EngineConfiguration& c, int type) { c.eyelinerType = type; }},
    {"upper-lashes", FEATURE_MASCARA, 6,
     [](EngineConfiguration& c, int type) { c.mascaraTopType = type; }},
    {"lower-lashes", FEATURE_MASCARA, 6,
     [](EngineConfiguration& c, int type) { c.mascaraBottomType = type; }},
    {"catchlight", FEATURE_CATCHLIGHT, 5,
     [](EngineConfiguration& c, int type) { c.catchlightType = type; }},
    {"eye-circles", FEATURE_EYE_CIRCLES, 1, [](EngineConfiguration&, int) {}},
    {"eyes-enlargement", FEATURE_EYES_ENLARGEMENT, 1, [](EngineConfiguration&, int) {}},
    {"eyes-enhancement", FEATURE_EYES_ENHANCEMENT, 1, [](EngineConfiguration&, int) {}},
};

// The image's left eye, with its lid and brow, brought to the width of a cell.
Picture EyeOf(const Picture& picture, const support::LabelledFace& face, double span) {
  // The cell is sized by the distance between the eyes, so faces photographed at different scales
  // compare directly. With a span of 0.9 and eyes 200 pixels apart, 180 pixels of the picture fill
  // the 320 of a cell, a scale of about 1.78.
  const double side = span * face.EyeDistance();
  const double scale = kCellWidth / side;
  // The first point, a little above the eye to leave room for the brow, lands on the second, (160,
  // 112), which is the middle of a cell of 320 by 224.
  const support::Similarity map = {face.leftEye + Vec2{0, -0.08 * face.EyeDistance()},
                                   {kCellWidth / 2.0, kCellWidth * 0.35},
                                   scale,
                                   face.roll};
  return support::Warp(picture, map, kCellWidth, static_cast<int>(kCellWidth * 0.7));
}

// Every source needs at least one labelled face, as the first is used without a check. The cells
// are added face by face, the untreated eye first, and a sheet `types + 1` wide then gives each
// face its own row: four faces and the four eyeshadows make 20 cells in rows of 5.
void TryOn(const Family& family, const std::vector<LabelledPicture>& sources, int level,
           double span, const std::string& folder) {
  std::vector<Picture> cells;
  for (const LabelledPicture& source : sources) {
    // Made once for each face and used for all its types, so every cell in a row starts from the
    // same original.
    const Portrait portrait(source);
    const support::LabelledFace& face = source.faces[0];
    cells.push_back(EyeOf(portrait.original().ToPicture(), face, span));
    for (int type = 1; type <= family.types; ++type) {
      // A new configuration for each type, so that no setting carries over from the one before.
      EngineConfiguration configuration = support::ConfigurationWith(family.feature, level);
      family.choose(configuration, type);
      cells.push_back(EyeOf(portrait.Processed(configuration).ToPicture(), face, span));
    }
  }
  const std::string path = folder + "/" + family.name + ".png";
  support::SavePicture(support::ContactSheet(cells, family.types + 1), path);
  std::printf("%s\n", path.c_str());
}

}  // namespace
}  // namespace mirel::templates

int main(int argc, char** argv) {
  CLI::App app("Puts the built-in make-up templates on the eyes of studio photographs.");
  std::string folder;
  std::vector<std::string> names = {"001-neutral", "025-smiling", "030-neutral", "042-smiling"};
  int level = 230;
  double span = 0.9;
  std::string only;
  app.add_option("folder", folder, "Where the sheets go")->required();
  app.add_option("--faces", names, "Studio photographs, such as 030-neutral");
  app.add_option("--level", level, "Of every feature");
  app.add_option("--span", span, "The width of a cell in eye distances");
  app.add_option("--family", only, "Only this sheet, such as catchlight");
  CLI11_PARSE(app, argc, argv);

  // The photographs are loaded once, before the first sheet, and shared by all families.
  std::vector<mirel::support::LabelledPicture> sources;
  for (const std::string& name : names) sources.push_back(mirel::support::LoadStudio(name));
  for (const auto& family : mirel::templates::kFamilies) {
    // The name must match exactly; one that fits no family writes no sheet, and the program still
    // returns 0.
    if (!only.empty() && only != family.name) continue;
    mirel::templates::TryOn(family, sources, level, span, folder);
  }
  return 0;
}
