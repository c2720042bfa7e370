// Compiled (syntax only) for 32-bit targets: the engine records must sit at
// the phone's offsets there.
static_assert(sizeof(void*) == 4, "this check is for 32-bit targets");
#include "engine_records.h"
