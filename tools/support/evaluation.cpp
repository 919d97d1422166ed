#include "tools/support/evaluation.h"

namespace mirel::tools {

void AddEvaluationFlags(CLI::App& app, EvaluationFlags& flags, const char* checks,
                        bool trainSplit) {
  app.add_flag("--check", flags.check, checks);
  if (trainSplit) app.add_flag("--train", flags.train, "Measure the train split instead of val");
}

}  // namespace mirel::tools
