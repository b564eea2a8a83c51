#pragma once

// Symbol visibility of the dravix shared library.
#if defined(DRAVIX_BUILDING_LIBRARY)
#define DRAVIX_EXPORT __attribute__((visibility("default")))
#else
#define DRAVIX_EXPORT
#endif
