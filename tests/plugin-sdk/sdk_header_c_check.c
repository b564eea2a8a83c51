/* The boundary header must stay plain C: this file only has to compile as C. */
#include "tq_plugin_sdk.h"

_Static_assert(sizeof(TqGuid) == 16, "a GUID is 16 bytes");
_Static_assert(sizeof(TqSystemTime) == 16, "the alert time record is 16 bytes");
_Static_assert(sizeof(TqRect) == 16, "four 32-bit ints");

int tq_sdk_header_is_c(void) { return TQ_PLUGIN_DISPLAY; }
