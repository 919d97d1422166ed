// Two engines that run the skin effects at the same time.
#include <thread>

#include "support/portrait.h"
#include "tests/testing.h"

namespace mirel {
namespace {

using support::Frame;
using support::Portrait;

// These four bits are the only features switched on, so differences between the runs can come from
// nothing else in the configuration.
constexpr FeatureMask kSkinEffects =
    FEATURE_SKIN_SMOOTHING | FEATURE_SKIN_TONING | FEATURE_BLEMISH | FEATURE_DEFLASH;

TEST(SkinEffects, TwoEnginesAtOnceGiveWhatEachGivesAlone) {
  REQUIRE_PHOTOGRAPHS();
  const int rounds = test::kSlowBuild ? 1 : 4;
  // A light face and a dark one, so that their thresholds differ.
  const Portrait light(support::LoadStudio("030-neutral").Transformed(0.4), FORMAT_YUYV);
  const Portrait dark(support::LoadStudio("042-neutral").Transformed(0.4), FORMAT_YUV420P);
  // Skin smoothing types 1 and 3 are each run with the same four effects at the same level.
  for (const int type : {1, 3}) {
    EngineConfiguration configuration = support::ConfigurationWith(kSkinEffects, 230);
    configuration.skinSmoothingType = type;
    // Both reference results are made before the second thread exists, so nothing else in this
    // test runs beside them.
    const Frame lightAlone = light.Processed(configuration);
    const Frame darkAlone = dark.Processed(configuration);
    for (int round = 0; round < rounds; ++round) {
      Frame lightTogether = light.original();
      Frame darkTogether = dark.original();
      // Starting as failed means that a status which is never written cannot pass for success.
      Status lightStatus = Status::kFailed;
      Status darkStatus = Status::kFailed;
      // The lambda captures by reference, and each thread writes only its own frame and status;
      // the configuration is shared and only read. The join must come before darkStatus and
      // darkTogether are read, and before they go out of scope.
      std::thread other([&] { darkStatus = dark.Process(darkTogether, configuration); });
      lightStatus = light.Process(lightTogether, configuration);
      other.join();
      EXPECT_EQ(lightStatus, Status::kOk);
      EXPECT_EQ(darkStatus, Status::kOk);
      EXPECT_TRUE(lightTogether == lightAlone) << "type " << type << ", round " << round;
      EXPECT_TRUE(darkTogether == darkAlone) << "type " << type << ", round " << round;
    }
  }
}

}  // namespace
}  // namespace mirel
