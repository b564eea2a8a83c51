#ifndef TQ_AUTOMATION_C_API_H
#define TQ_AUTOMATION_C_API_H
/*
 * The host automation object "SkellanQuote.ComInterface" for in-process plug-ins: a plain C
 * interface (an object whose first member points to a table of functions).
 *
 *   TqComInterface* com = TqCreateComInterface("SkellanQuote.ComInterface");
 *   com->lpVtbl->SetSymbol(com, "MSFT");
 *   char* s = com->lpVtbl->GetSymbol(com);  ...  com->lpVtbl->FreeString(com, s);
 *   com->lpVtbl->Release(com);
 *
 * Texts are UTF-8 and zero-terminated; texts returned by the object are freed with FreeString.
 * Calls belong on the program's main thread; a call from another thread is carried over to it
 * and waits for the result. No call throws. The object stays valid until its last Release, even
 * after the main window has gone (its methods then do nothing and return empty texts).
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TQ_COM_PROGID "SkellanQuote.ComInterface"
#define TQ_COM_NO_COLOR 0xFF000000u
#define TQ_COM_NO_MARK 9

typedef struct TqComInterface TqComInterface;

typedef struct TqComInterfaceVtbl {
    uint32_t structSize; /* sizeof(TqComInterfaceVtbl) of the host: later members are newer */
    uint32_t (*AddRef)(TqComInterface* self);
    uint32_t (*Release)(TqComInterface* self);
    void (*FreeString)(TqComInterface* self, char* text);
    /* dispatch order of the automation object, 1 to 12 */
    void (*SetSymbol)(TqComInterface* self, const char* symbol);
    void (*SetInterval)(TqComInterface* self, const char* interval);
    void (*SetSymbolAndInterval)(TqComInterface* self, const char* symbol, const char* interval);
    char* (*GetSymbol)(TqComInterface* self);
    char* (*GetInterval)(TqComInterface* self);
    void (*DoAlert)(TqComInterface* self, const char* text1, const char* text2);
    void (*SetServer)(TqComInterface* self, const char* server);
    char* (*GetServer)(TqComInterface* self);
    /* painter: the plug-in's QPainter*; draws link-colour marks ending at `right` */
    void (*DrawSI)(TqComInterface* self, void* painter, int16_t top, int16_t right,
                   int32_t symbolGroup, int32_t intervalGroup);
    void (*SetSymbolSIS)(TqComInterface* self, const char* symbol, int32_t group);
    void (*ReceiveSkellanCast)(TqComInterface* self, const char* remoteName);
    void (*DoAlertEx)(TqComInterface* self, const char* text1, const char* text2,
                      uint32_t color1, uint32_t color2);
} TqComInterfaceVtbl;

struct TqComInterface {
    const TqComInterfaceVtbl* lpVtbl;
};

/* A new reference to the automation object named by progId (NULL for any other name). */
TqComInterface* TqCreateComInterface(const char* progId);
typedef TqComInterface* (*TqCreateComInterfaceFn)(const char* progId);

#ifdef __cplusplus
}
#endif

#endif
