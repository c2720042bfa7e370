/* vrx500_test: probes the fingerprint chip once. Arguments are ignored. */
#include "vrx500_probe.h"

int main(void) { return run_probe(); }
