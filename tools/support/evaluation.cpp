/*
 * Declares the evaluations' shared flags and reports missing photographs on stderr.
 */
#include "tools/support/evaluation.h"

#include <cstdio>
#include <filesystem>

namespace mirel::tools {

void AddEvaluationFlags(CLI::App& app, EvaluationFlags& flags, const char* checks,
                        bool trainSplit) {
  app.add_flag("--check", flags.check, checks);
  // CLI11 writes to `flags` during parsing, so it must live until then. Without `trainSplit`,
  // `flags.train` keeps its default.
  if (trainSplit) app.add_flag("--train", flags.train, "Measure the train split instead of val");
}

void SayFacesAreMissing(const char* argv0) {
  const std::string program = std::filesystem::path(argv0).filename().string();
  std::fputs(support::MissingFaces(program).c_str(), stderr);
}

}  // namespace mirel::tools
