/* Creates and destroys an engine through the installed headers and library. */
#include <stdio.h>

#include "mirel/beautifier.h"
#include "mirel/engine.h"

int main(void) {
  Engine* engine = NULL;
  const int32_t status = ZelEngineCreate(&engine);
  if (status != STATUS_OK || engine == NULL) {
    fprintf(stderr, "ZelEngineCreate gave %d\n", (int)status);
    return 1;
  }
  ZelDestroy(engine);
  printf("%s\n", VxVersion);
  return 0;
}
