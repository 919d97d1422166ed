// The fields of a configuration by their names.
#pragma once

#include <string>

#include "mirel/engine.h"

// Takes "NAME=NUMBER", or "NAME=R,G,B" for a colour. Throws std::invalid_argument.
void ApplySetting(const std::string& assignment, EngineConfiguration& configuration);

// The features that are on, each with its details, in the form that ApplySetting takes.
std::string DescribeSettings(const EngineConfiguration& configuration);

// Every name with its range, one feature to a line.
std::string ListSettings();
