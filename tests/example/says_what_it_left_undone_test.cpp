// How examples/beautify tells, face by face, which requested features the library left undone and
// why, while the run still succeeds: the picture is beautified as far as the library could.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run.h"
#include "support/canvas.h"
#include "support/picture.h"

namespace mirel::support {
namespace {

namespace fs = std::filesystem;

using UndoneFeatures = ExampleFolder;

// What the run printed of face `number`: from its first line to the next face or the end.
std::string ReportOfFace(const std::string& output, int number) {
  const size_t start = output.find("face " + std::to_string(number) + ":");
  if (start == std::string::npos) return "";
  size_t end = start;
  do {
    end = output.find('\n', end) + 1;
  } while (end != 0 && output.compare(end, 2, "  ") == 0);
  return output.substr(start, end == 0 ? std::string::npos : end - start);
}

TEST_F(UndoneFeatures, AreSaidForEachFaceInTheWordsOfTheLibrary) {
  const Picture portrait = LoadPicture(MIREL_SAMPLE_PORTRAIT);
  // Beside the portrait, a copy whose face is too small to be beautified at all.
  Picture pair(1400, 800, {128, 128, 128});
  Paste(portrait, {0, 100}, pair);
  Paste(Scale(portrait, 0.35), {1100, 100}, pair);
  SavePicture(pair, folder_ / "pair.png");

  struct Case {
    std::vector<std::string> arguments;
    int face;
    std::string undone;  // Its line, from its start to the names of the levels.
    std::vector<std::string> levels;
  };
  const Case cases[] = {
      // The portrait's mouth is closed.
      {{"--set", "teethWhiteningLevel=200", "--set", "lipstickLevel=200", MIREL_SAMPLE_PORTRAIT},
       1,
       "  not done, nothing to apply: teethWhiteningLevel\n",
       {"teethWhiteningLevel"}},
      {{"--set", "lipstickLevel=200", "--set", "blushLevel=200", (folder_ / "pair.png").string()},
       2,
       "  not done, too small: ",
       {"lipstickLevel", "blushLevel"}},
  };
  for (const Case& run : cases) {
    std::vector<std::string> arguments = run.arguments;
    arguments.push_back((folder_ / "out.png").string());
    const Outcome outcome = RunBeautify(arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("wrote "), std::string::npos) << outcome.output;
    const std::string report = ReportOfFace(outcome.output, run.face);
    const size_t line = report.find(run.undone);
    ASSERT_NE(line, std::string::npos) << outcome.output;
    const std::string names = report.substr(line, report.find('\n', line) - line);
    for (const std::string& level : run.levels) {
      EXPECT_NE(names.find(level), std::string::npos) << level << " in " << names;
    }
    // Nor is anything else.
    EXPECT_EQ(outcome.output.find("not done"), outcome.output.rfind("not done")) << outcome.output;
  }

  // What is said to be undone is: the result is that of a run that did not ask for it.
  const fs::path asked = folder_ / "asked.png";
  const fs::path unasked = folder_ / "unasked.png";
  ASSERT_EQ(RunBeautify({"--set", "teethWhiteningLevel=200", MIREL_SAMPLE_PORTRAIT, asked.string()})
                .status,
            0);
  ASSERT_EQ(RunBeautify({"--set", "teethWhiteningLevel=0", MIREL_SAMPLE_PORTRAIT, unasked.string()})
                .status,
            0);
  EXPECT_EQ(ReadBytes(asked), ReadBytes(unasked));
}

}  // namespace
}  // namespace mirel::support
