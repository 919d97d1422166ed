// The fields of a configuration by their names.
#pragma once

#include <string>
#include <vector>

#include "mirel/engine.h"

// Takes "NAME=NUMBER", or "NAME=R,G,B" for a colour. Throws std::invalid_argument.
void ApplySetting(const std::string& assignment, EngineConfiguration& configuration);

// The features that are on, each with its details, in the form that ApplySetting takes.
std::string DescribeSettings(const EngineConfiguration& configuration);

// Every name with its range, one feature to a line.
std::string ListSettings();

// The names of the levels that are on, in the order of ListSettings.
std::vector<std::string> LevelsOn(const EngineConfiguration& configuration);

// The configuration with every level but the named one off.
EngineConfiguration WithLevelAlone(const EngineConfiguration& configuration,
                                   const std::string& level);
