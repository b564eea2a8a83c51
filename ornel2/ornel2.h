/* ornel2: the secure internet kit's flat C interface.
 *
 * Six families (FTP, HTTP, HTTPS, XML parser, dial-up, virtual grid), each reached through a
 * component object of ORNEL_CreateObject (C++, kit_objects.h) or through six flat
 * exports: _Init makes an object whose events go to one callback, _Get and _Set read and write
 * its numbered properties, _DoEvents pumps the calling thread's kit events, _GetLastError gives
 * the text of the last failure, and _Close destroys it.
 *
 * Dial-up has no backend on Linux (there is no remote-access service): every dial-up action
 * fails with 300, "Can't load the RASAPI library.".
 *
 * Values that may carry pointers (property values, event argument values) are pointer-sized.
 * Integers and booleans are passed to _Set in the value argument: (const char*)(intptr_t)n.
 */
#ifndef ORNEL2_H
#define ORNEL2_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORNEL_API __attribute__((visibility("default")))

/* Family numbers of ORNEL_CreateObject and ORNEL_DeleteObject. */
enum {
    ORNEL_FTP = 1,
    ORNEL_HTTP = 2,
    ORNEL_HTTPS = 3,
    ORNEL_XMLP = 4,
    ORNEL_NETDIAL = 5,
    ORNEL_VGRID = 7
};

/* The callback of a C object: object, 1-based event id, argument count, argc values followed
 * by a zero entry (integers as they are, texts and byte blocks as pointers), argc + 1 lengths
 * (0 for integers and texts, the byte count of a byte block). Both arrays live only for the
 * call. A handler of an event whose argument is passed by reference (the XML parser's entity
 * text) may store a pointer to its own text in that value; the kit copies it. */
typedef int (*KitEventCallback)(void* object, int eventId, int argc, intptr_t* values,
                                int* lengths);

/* The component objects and their event sinks: see kit_objects.h. */
#ifdef __cplusplus
}
#include "ornel2/kit_objects.h"
extern "C" {
#else
typedef struct KitEventSink KitEventSink;
#endif

ORNEL_API void* ORNEL_CreateObject(int type, KitEventSink* sink);
ORNEL_API void* _ORNEL_CreateObject(int type, KitEventSink* sink);
ORNEL_API void ORNEL_DeleteObject(int type, void* object);
ORNEL_API void _ORNEL_DeleteObject(int type, void* object);

#define ORNEL_FAMILY_EXPORTS(prefix)                                                              \
    ORNEL_API void* prefix##_Init(KitEventCallback callback, intptr_t unused);                 \
    ORNEL_API intptr_t prefix##_Get(void* object, int property, int index, int* length);       \
    ORNEL_API int prefix##_Set(void* object, int property, int index, const char* value,        \
                               int length);                                                     \
    ORNEL_API int prefix##_Close(void* object);                                                 \
    ORNEL_API int prefix##_DoEvents(void* object);                                              \
    ORNEL_API const char* prefix##_GetLastError(void* object);

ORNEL_FAMILY_EXPORTS(ornelFTP)
ORNEL_FAMILY_EXPORTS(ornelHTTP)
ORNEL_FAMILY_EXPORTS(ornelHTTPS)
ORNEL_FAMILY_EXPORTS(ornelXMLp)
ORNEL_FAMILY_EXPORTS(ornelNetDial)
ORNEL_FAMILY_EXPORTS(ornelvGrid)

#undef ORNEL_FAMILY_EXPORTS

#ifdef __cplusplus
}
#endif

#endif
