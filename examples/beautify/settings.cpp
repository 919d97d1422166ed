/*
 * One table, kSettings, drives the whole code: each row ties a name to a member of the
 * configuration and to the values it may take. ApplySetting parses NAME=VALUE against a row and
 * writes the member, while DescribeSettings and ListSettings walk the rows to print values and
 * ranges. LevelsOn and WithLevelAlone use just the level rows, to name the features that are on
 * and to isolate one of them. The order of the table matters, since a level governs the rows after
 * it up to the next level.
 */
#include "settings.h"

#include <charconv>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

using Configuration = EngineConfiguration;

// A number from `least` to `most`, or a colour.
struct Setting {
  std::string_view name;
  // A row sets either this or `colour`; the other stays null, and that tells the two kinds apart.
  int32_t Configuration::*number = nullptr;
  int least = 0;
  int most = 255;
  Rgb Configuration::*colour = nullptr;

  // Callers read `number` of a level row without a null check, so a name ending in "Level" must
  // belong to a number, not a colour.
  bool IsLevel() const { return name.ends_with("Level"); }
  std::string Range() const {
    if (colour != nullptr) return "R,G,B";
    const std::string range = std::to_string(least) + ".." + std::to_string(most);
    // Among numbers that are not levels, a least of 0 marks a TYPE row: eyeshadowType gives "0..4
    // (0 draws 1)", skinToningMode just "1..2".
    return least == 0 && !IsLevel() ? range + " (0 draws 1)" : range;
  }
};

// The member's own name, made a string, is what the user types, so renaming a member renames its
// setting.
#define LEVEL(field) \
  Setting { #field, &Configuration::field }
#define CHOICE(field, most) \
  Setting { #field, &Configuration::field, 1, most }
// A type that the library takes as 1 when it is 0, as a recommendation may give it.
#define TYPE(field, most) \
  Setting { #field, &Configuration::field, 0, most }
#define COLOUR(field) \
  Setting { .name = #field, .colour = &Configuration::field }

// Each level is followed by the details of its feature.
// clang-format off
constexpr Setting kSettings[] = {
    LEVEL(skinSmoothingLevel), CHOICE(skinSmoothingMode, 2), CHOICE(skinSmoothingType, 3),
    LEVEL(skinToningLevel), CHOICE(skinToningMode, 2), CHOICE(skinToningType, 5),
        COLOUR(foundationColor),
    LEVEL(blemishLevel),
    LEVEL(deflashLevel),
    LEVEL(eyesEnhancementLevel),
    LEVEL(eyesEnlargementLevel),
    LEVEL(eyeCirclesLevel),
    LEVEL(catchlightLevel), CHOICE(catchlightType, 5),
    LEVEL(eyeshadowLevel), TYPE(eyeshadowType, 4),
        COLOUR(eyeShadowColor1), COLOUR(eyeShadowColor2), COLOUR(eyeShadowColor3),
    LEVEL(eyelinerLevel), TYPE(eyelinerType, 6),
    LEVEL(mascaraLevel), TYPE(mascaraTopType, 6), TYPE(mascaraBottomType, 6),
    LEVEL(teethWhiteningLevel),
    LEVEL(lipstickLevel), COLOUR(lipstickColor),
    LEVEL(liplinerLevel), COLOUR(liplinerColor),
    LEVEL(lipsharpeningLevel), TYPE(lipsharpeningType, 3),
    LEVEL(blushLevel), COLOUR(blushColor),
    LEVEL(faceSlimmingLevel),
};
// clang-format on

// Numbers with commas between them, all in the setting's range; none when anything else is there.
std::vector<uint8_t> ParseNumbers(std::string_view text, const Setting& setting) {
  std::vector<uint8_t> numbers;
  const char* end = text.data() + text.size();
  for (const char* next = text.data();;) {
    int number;
    const auto [stop, error] = std::from_chars(next, end, number);
    // The range is checked before the number is narrowed to a byte, so `most` must not exceed 255.
    // An empty text or a trailing comma fails here too: "10,20," leaves nothing to parse after the
    // last comma.
    if (error != std::errc() || number < setting.least || number > setting.most) return {};
    numbers.push_back(number);
    // This must come before `*stop` is read, as `stop` may be the end of the text.
    if (stop == end) return numbers;
    if (*stop != ',') return {};
    next = stop + 1;
  }
}

std::string ValueOf(const Setting& setting, const Configuration& configuration) {
  if (setting.number != nullptr) return std::to_string(configuration.*setting.number);
  const auto [r, g, b] = configuration.*setting.colour;
  return std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b);
}

}  // namespace

void ApplySetting(const std::string& assignment, Configuration& configuration) {
  const size_t equals = assignment.find('=');
  if (equals == std::string::npos) throw std::invalid_argument("--set takes NAME=VALUE");
  const std::string name = assignment.substr(0, equals);
  for (const Setting& setting : kSettings) {
    if (setting.name != name) continue;
    const std::vector<uint8_t> numbers = ParseNumbers(assignment.substr(equals + 1), setting);
    // The count must fit the kind of row: "10,20,30" suits a colour, but for a level it throws and
    // leaves the configuration unchanged.
    if (setting.colour != nullptr && numbers.size() == 3) {
      configuration.*setting.colour = {numbers[0], numbers[1], numbers[2]};
    } else if (setting.number != nullptr && numbers.size() == 1) {
      configuration.*setting.number = numbers[0];
    } else {
      throw std::invalid_argument(name + " takes " + setting.Range());
    }
    return;
  }
  throw std::invalid_argument("there is no setting '" + name + "'; --help lists them");
}

std::string DescribeSettings(const Configuration& configuration) {
  std::string text;
  bool on = false;
  for (const Setting& setting : kSettings) {
    // `on` carries over to the rows that follow: with lipstickLevel at 0, lipstickColor is left
    // out as well.
    if (setting.IsLevel()) on = configuration.*setting.number != 0;
    if (!on) continue;
    text += (setting.IsLevel() ? "\n  " : " ") + std::string(setting.name) + "=" +
            ValueOf(setting, configuration);
  }
  return text.empty() ? "\n  every feature is off" : text;
}

std::string ListSettings() {
  std::string text;
  for (const Setting& setting : kSettings) {
    text += (setting.IsLevel() ? "\n  " : " ") + std::string(setting.name) + "=" + setting.Range();
  }
  return text;
}

std::vector<std::string> LevelsOn(const Configuration& configuration) {
  std::vector<std::string> levels;
  for (const Setting& setting : kSettings) {
    if (setting.IsLevel() && configuration.*setting.number != 0) levels.emplace_back(setting.name);
  }
  return levels;
}

Configuration WithLevelAlone(const Configuration& configuration, const std::string& level) {
  Configuration alone = configuration;
  for (const Setting& setting : kSettings) {
    // Types, modes and colours stay, so the remaining level keeps its own details.
    if (setting.IsLevel() && setting.name != level) alone.*setting.number = 0;
  }
  return alone;
}
