// The boosted cascades as the trainer holds them before quantising, in a file of its own, so that
// their thresholds can be set again without boosting them again.
#pragma once

#include <optional>
#include <string>

#include "tools/detector/boost.h"

namespace mirel::tools {

void SaveCascade(const RealCascade& cascade, const std::string& path);
std::optional<RealCascade> LoadCascade(const std::string& path);

}  // namespace mirel::tools
