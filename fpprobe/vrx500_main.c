/* vrx500_test: probes the fingerprint chip once. Arguments are ignored. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vrx500_probe.h"

int main(void) {
  int status = run_probe();
  /* A result that never reached standard output (a full disk, a closed pipe)
   * is no success; the probe's own status stays when it already failed. */
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "vrx500_test: cannot write standard output: %s\n", strerror(errno));
    return status != PROBE_OK ? status : EXIT_FAILURE;
  }
  return status;
}
