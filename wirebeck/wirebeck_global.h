// Export macro of the wirebeck shared library: classes and functions marked WIREBECK_EXPORT are
// visible to the program and the plug-ins that subclass the components.
#pragma once

#if defined(WIREBECK_BUILD)
#define WIREBECK_EXPORT __attribute__((visibility("default")))
#else
#define WIREBECK_EXPORT
#endif
