#ifndef TQ_PLUGIN_SDK_H
#define TQ_PLUGIN_SDK_H
/*
 * The boundary between TolvaneQuote and its plug-in libraries. Host and plug-ins are built
 * apart: everything they share is declared here, in plain C, and nothing else crosses.
 *
 *  - A plug-in is a shared object in the program's "Plugins" folder (or the user's plug-in folder
 *    under the program's home folder). The host opens it with dlopen(RTLD_NOW | RTLD_LOCAL) and
 *    binds the export names of one of five families (display, chart study, alert handler,
 *    quote-sheet column, field provider). A family's required names must all be exported, else
 *    the library is refused; its optional ("Ex" and similar) names are used when present.
 *  - Plug-ins export only their family's names (build with -fvisibility=hidden and mark the
 *    exports TQ_PLUGIN_EXPORT), link nothing of the host, use the host's QApplication, keep their
 *    resources in the Qt resource system under a prefix of their own, and keep their settings in
 *    a file of their own under the program's home folder.
 *  - Window handles are QWidget* passed as void*; device contexts are QPainter* passed as void*
 *    (may be NULL); texts are UTF-8 and zero-terminated; "32-bit values" that may carry a handle
 *    are pointer-sized.
 *  - Buffers: the caller allocates and zero-fills a buffer and passes its size minus one, so a
 *    bounded copy of at most that many bytes always leaves a terminator. Nothing is freed across
 *    the boundary. A pointer a plug-in returns (an item list, a resource path) stays valid until
 *    its next call on the same instance; the host copies what it needs at once.
 *  - No C++ exception crosses an export or a host operation.
 *  - Where two readings of an export's arguments exist, the longer one is declared here; a
 *    plug-in ignores what it does not use.
 */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TQ_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define TQ_PLUGIN_EXPORT
#endif

/* ----------------------------------------------------------------------------------------- */
/* Plain types                                                                                 */

typedef int32_t TqBool;
/* A colour reference: red in the low byte, then green, then blue (0x00BBGGRR). */
typedef uint32_t TqColorRef;
#define TQ_NO_COLOR 0xFF000000u

/* In memory left, top, right, bottom; files keep their own order (top, left, bottom, right). */
typedef struct TqRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} TqRect;

/* The font description the host hands to DisplayCreate (the six numbers and the face name that
   files store). */
typedef struct TqLogFont {
    int32_t height; /* negative: character height in pixels; positive: cell height */
    int32_t width;
    int32_t weight; /* 400 normal, 700 bold */
    uint8_t italic;
    uint8_t underline;
    uint8_t strikeOut;
    uint8_t charSet;
    char faceName[32];
    /* Last, so that the fields before it keep their places for modules built without it. */
    uint8_t pitchAndFamily;
} TqLogFont;

/* Date and time with the fields of a Windows SYSTEMTIME (16 bytes). */
typedef struct TqSystemTime {
    uint16_t year;
    uint16_t month;
    uint16_t dayOfWeek; /* 0 = Sunday */
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
} TqSystemTime;

/* A GUID as 16 bytes in its binary layout. Compare GUIDs as values, never as text: the same
   GUID is written in more than one letter case. */
typedef struct TqGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} TqGuid;

/* Plug-in kinds as the registry and the cache know them. There is no kind 4. */
enum {
    TQ_PLUGIN_NONE = -1,
    TQ_PLUGIN_CHART_STUDY = 0,
    TQ_PLUGIN_ALERT_HANDLER = 1,
    TQ_PLUGIN_QUOTE_SHEET_COLUMN = 2,
    TQ_PLUGIN_DISPLAY = 3,
    TQ_PLUGIN_FIELD_PROVIDER = 5
};

/* Flag bit of the families' flag exports: the plug-in has a properties page. */
#define TQ_PLUGIN_FLAG_HAS_PROPERTIES 0x4000u

/* ----------------------------------------------------------------------------------------- */
/* Persistence stream                                                                          */

/* The host's open file at the host reader's position. Plug-ins write their block line by line
   through Write and read it through Read; an empty Read marks the end of the data. */
typedef struct TqStream TqStream;
#define TQ_SEEK_SET 0
#define TQ_SEEK_CUR 1
#define TQ_SEEK_END 2
struct TqStream {
    uint32_t structSize;
    void* context; /* the host's own */
    /* Moves the position; returns the new position, or -1 on failure. */
    int64_t (*Seek)(TqStream* self, int64_t offset, int32_t origin);
    /* Reads up to count bytes; returns the number read (0 at the end). */
    int32_t (*Read)(TqStream* self, void* buffer, int32_t count);
    /* Writes count bytes; returns the number written. */
    int32_t (*Write)(TqStream* self, const void* buffer, int32_t count);
};

/* ----------------------------------------------------------------------------------------- */
/* Host automation object "SkellanQuote.ComInterface"                                         */

/*
 * The program's automation object as plug-ins use it: an object whose first member points to a
 * table of functions. Plug-ins reach it through CPluginHost::automation (never through a global
 * symbol), so a test can hand a plug-in a recording table.
 *
 *   TqComInterface* com = host->automation;
 *   com->lpVtbl->AddRef(com);
 *   com->lpVtbl->DoAlert(com, "MSFT", "3PB(D) Bullish Reversal");
 *   com->lpVtbl->Release(com);
 *
 * Texts returned by the object are freed with FreeString. Calls belong on the program's main
 * thread; a call from another thread is carried over to it and waits for the result. The object
 * stays valid until its last Release, even after the main window has gone (its methods then do
 * nothing and return empty texts).
 */
#define TQ_COM_PROGID "SkellanQuote.ComInterface"
#define TQ_COM_NO_COLOR TQ_NO_COLOR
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

/* The program's own factory (inside the program only; plug-ins use CPluginHost::automation):
   a new reference to the automation object named by progId, NULL for any other name. */
TqComInterface* TqCreateComInterface(const char* progId);
typedef TqComInterface* (*TqCreateComInterfaceFn)(const char* progId);

/* ----------------------------------------------------------------------------------------- */
/* Host object                                                                                 */

/*
 * Handed as the first argument of DisplayCreate, CSPCreate, QSPColumnCreate and DFPCreate; valid
 * for the life of the program. Read a member only when structSize covers it (offsetof). Except
 * for ForwardKey, the first argument of every operation is the display instance DisplayCreate
 * returned; an instance that belongs to no open display window makes the operation do nothing.
 * All operations are called on the GUI thread.
 */
typedef struct CPluginHost CPluginHost;
#define TQ_PLUGIN_HOST_VERSION 1
struct CPluginHost {
    uint32_t structSize;
    uint32_t version;
    /* The market-data feed as plug-ins see it: an IPluginFeed* (tq_plugin_feed.h); NULL while
       the program has no feed. */
    void* feed;
    /* The automation object; the host holds a reference for its own life. */
    TqComInterface* automation;

    /* Operations in their fixed order. */
    /* 0: a character typed in a plug-in window goes to the active symbol bar. */
    void (*ForwardKey)(uint32_t character, void* window);
    /* 1: draws the link-colour caption buttons into painter at the top of client; returns their
       rectangles (empty when not drawn). */
    void (*DrawLinkButtons)(void* instance, void* painter, const TqRect* client,
                            TqRect* symbolLink, TqRect* intervalLink);
    /* 2, 3: a non-zero link group (a colour or 7 off) becomes 0 (all), 0 becomes 7 (off). */
    void (*ToggleSymbolLink)(void* instance);
    void (*ToggleIntervalLink)(void* instance);
    /* 4, 5: pops up the frame's link-colour menu at the global point (x, y). */
    void (*ShowSymbolLinkMenu)(void* instance, int32_t x, int32_t y);
    void (*ShowIntervalLinkMenu)(void* instance, int32_t x, int32_t y);
    /* 6: passes a cursor feed time to the charts and the other display windows. */
    void (*SyncCursorTime)(void* instance, uint32_t time);
    /* 7: like 1, with the help button drawn when the plug-in has help. */
    void (*DrawLinkButtonsEx)(void* instance, void* painter, const TqRect* client,
                              TqRect* symbolLink, TqRect* intervalLink, TqRect* help);
    /* 8: opens the plug-in's help address, when it has one. */
    void (*OpenHelpUrl)(void* instance);
    /* 9 to 13: reserved; they accept their arguments and do nothing. */
    void (*Reserved9)(void* instance, intptr_t a);
    void (*Reserved10)(void* instance, intptr_t a, intptr_t b, intptr_t c, intptr_t d);
    void (*Reserved11)(void* instance);
    void (*Reserved12)(void* instance);
    void (*Reserved13)(void* instance, intptr_t a, intptr_t b);

    /* Host services beyond the fixed operations (check structSize before use). */
    /* A field provider tells the host that a subscription's value changed (immediate: at once
       rather than at the next update pass). */
    void (*NotifyFieldProviderData)(void* subscription, TqBool immediate);
};

/* ----------------------------------------------------------------------------------------- */
/* Display plug-ins (kind 3)                                                                   */

/* Property codes of DisplaySetProperty (and command codes of DisplayUiEnabled/Checked). */
enum {
    TQ_DISPLAY_AUTO_SCALE = 3,
    TQ_DISPLAY_LOGARITHMIC = 4,
    TQ_DISPLAY_INCREASE_WIDTH = 5,
    TQ_DISPLAY_DECREASE_WIDTH = 6,
    TQ_DISPLAY_INCREASE_SPACING = 7,
    TQ_DISPLAY_DECREASE_SPACING = 8,
    TQ_DISPLAY_LINE_CHART = 9,
    TQ_DISPLAY_OHLC_CHART = 10,
    TQ_DISPLAY_CANDLE_CHART = 11,
    TQ_DISPLAY_RESET = 12,
    TQ_DISPLAY_SET_MODIFIED = 13,
    TQ_DISPLAY_FOCUS = 15,
    TQ_DISPLAY_ALT_BACKGROUND_COLOR = 16,
    TQ_DISPLAY_ALT_BACKGROUND_ON = 17,
    TQ_DISPLAY_CAPTION_HIDDEN = 18,
    TQ_DISPLAY_SYMBOL_LINK = 19,
    TQ_DISPLAY_INTERVAL_LINK = 20,
    TQ_DISPLAY_CURSOR_TIME = 21
};
/* String codes: DisplayGetString 1 file filter, 2 extension, 3 short name, 6 status text;
   DisplaySetString 4 screen name, 5 a SkellanCast to send, 7 host text. */
enum {
    TQ_DISPLAY_STR_FILTER = 1,
    TQ_DISPLAY_STR_EXTENSION = 2,
    TQ_DISPLAY_STR_SHORT_NAME = 3,
    TQ_DISPLAY_STR_SCREEN_NAME = 4,
    TQ_DISPLAY_STR_SKELLANCAST = 5,
    TQ_DISPLAY_STR_STATUS = 6,
    TQ_DISPLAY_STR_HOST_TEXT = 7
};
/* Support flags the host reads. */
#define TQ_DISPLAY_FLAG_SYMBOL_BAR 0x1u
#define TQ_DISPLAY_FLAG_INTERVAL_BAR 0x2u
#define TQ_DISPLAY_FLAG_FRAME_OPTION 0x2000u

typedef void* (*DisplayCreateFn)(CPluginHost* host, void* parentWidget, const TqLogFont* font,
                                 void** childWidget);
typedef void (*DisplayDestroyFn)(void* instance);
typedef void (*DisplaySizeFn)(void* instance, int32_t width, int32_t height);
typedef void (*DisplayUpdateSymbolIntervalFn)(void* instance, const char* symbol,
                                              const char* interval, int32_t allSessions);
typedef int32_t (*DisplayPropertiesFn)(void* parentWidget);
typedef int32_t (*DisplayDisplayPropertiesFn)(void* parentWidget);
/* A Qt resource path of the plug-in's icon (":/<prefix>/..."), or NULL. */
typedef const char* (*DisplayGetIconFn)(void);
typedef int32_t (*DisplaySaveFn)(void* instance, TqStream* file, int32_t storeFlag);
typedef int32_t (*DisplayLoadFn)(void* instance, TqStream* file, int32_t keepCurrent);
typedef uint32_t (*DisplaySupportFlagsFn)(void);
typedef void (*DisplaySetPropertyFn)(void* instance, int32_t code, intptr_t value);
typedef void (*DisplaySetStringFn)(void* instance, int32_t code, const char* text);
typedef int32_t (*DisplayUiEnabledFn)(void* instance, int32_t code);
typedef int32_t (*DisplayUiCheckedFn)(void* instance, int32_t code);
typedef void (*DisplayGetTitleFn)(void* instance, char* buffer, int32_t length);
typedef void (*DisplayGetDescFn)(char* buffer, int32_t length);
typedef int32_t (*DisplayIsFileFn)(TqStream* file);
typedef int32_t (*DisplayIsModifiedFn)(void* instance);
typedef void (*DisplayTradeNotifyFn)(void);
typedef intptr_t (*DisplayOwnerDrawFn)(void* instance, int32_t controlId, void* drawItem);
typedef void (*DisplayGetStringFn)(void* instance, int32_t code, char* buffer, int32_t length);
typedef void (*DisplayGetVerInfoFn)(TqGuid* guid, int32_t* version);
typedef void (*DisplayPrintFn)(void* instance, void* painter);
typedef void (*DisplayGetHelpUrlFn)(void* instance, char* buffer, int32_t length);
/* Optional: opens the properties dialog of one display window; 1 after OK (the window shows the
   new settings), 0 after Cancel, for a null instance or a display without one. The host's way to
   a window's properties: DisplayDisplayProperties carries no instance. */
typedef int32_t (*DisplayInstancePropertiesFn)(void* parentWidget, void* instance);

/* ----------------------------------------------------------------------------------------- */
/* Chart-study plug-ins (kind 0)                                                               */

/* One labelled value a study hands back (value labels of CSPDraw, cursor values of CSPDraw and
   CSPUpdateCursor). */
typedef struct TqValueItem {
    TqColorRef color;
    const char* value; /* the value as text */
    const char* label;
    double level; /* the value as a number, where it has one */
    int32_t y;    /* pixel row of the level, -1 when none */
} TqValueItem;
typedef struct TqValueList {
    int32_t count;
    const TqValueItem* items;
} TqValueList;

typedef void* (*CSPCreateFn)(CPluginHost* host, void* chartWidget);
typedef void (*CSPDestroyFn)(void* instance);
typedef void (*CSPGetDescFn)(char* buffer, int32_t length);
typedef void (*CSPGetTitleFn)(void* instance, char* buffer, int32_t length);
typedef int32_t (*CSPPropertiesFn)(void);
typedef int32_t (*CSPStudyPropertiesFn)(void* instance, void* parentWidget);
typedef int32_t (*CSPRefreshFn)(void* instance);
typedef void (*CSPDrawFn)(void* instance, void* painter, int32_t labelRow,
                          const TqValueList** valueLabels, const TqValueList** cursorValues,
                          int32_t cursorOffset);
typedef int32_t (*CSPSetRectFn)(void* instance, const TqRect* pane, const TqRect* leftAxis,
                                const TqRect* rightAxis, int32_t barSpacing, int32_t extra);
typedef void (*CSPRequestSymbolFn)(void* instance, const char* symbol, const char* interval,
                                   int32_t allSessions);
typedef int32_t (*CSPIsPriceStudyFn)(void);
typedef void (*CSPSetMinMaxFn)(void* instance, double minimum, double maximum);
typedef void (*CSPSaveFn)(void* instance, char* buffer, int32_t length);
typedef void (*CSPLoadFn)(void* instance, const char* parameters);
typedef void (*CSPScrollXFn)(void* instance, int32_t firstBar);
typedef void (*CSPCalcMinMaxFn)(void* instance, double* minimum, double* maximum);
typedef int32_t (*CSPSetXAxisRangeFn)(void* instance, int32_t firstBar, int32_t lastBar);
typedef int32_t (*CSPSupportFlagsFn)(void);
typedef void (*CSPGetVerInfoFn)(TqGuid* guid, int32_t* version);
typedef int32_t (*CSPSetPropertyFn)(void* instance, int32_t code, intptr_t value);
typedef int32_t (*CSPGetPropertyFn)(void* instance, int32_t code);
typedef void (*CSPUpdateCursorFn)(void* instance, const TqValueList** cursorValues,
                                  int32_t cursorOffset);
typedef int32_t (*CSPSaveExFn)(void* instance, TqStream* file);
typedef int32_t (*CSPLoadExFn)(void* instance, TqStream* file);
typedef void (*CSPSetWndFn)(void* instance, void* chartWidget);
typedef void (*CSPGetHelpUrlFn)(void* instance, char* buffer, int32_t length);

/* ----------------------------------------------------------------------------------------- */
/* Alert handlers (kind 1)                                                                     */

typedef void (*AlertGetDescFn)(char* buffer, int32_t length);
typedef int32_t (*AlertPropertiesFn)(void* parentWidget);
/* All four arguments NULL: shut down (returns only when the plug-in's own threads have ended).
   The result carries no meaning; the host ignores it. */
typedef int32_t (*AlertHandlerFn)(void* mainWindow, const char* text1, const char* text2,
                                  const TqSystemTime* time);
typedef int32_t (*AlertHandlerExFn)(void* mainWindow, const char* text1, const char* text2,
                                    const TqSystemTime* time, TqColorRef foreground,
                                    TqColorRef background);
typedef void (*AlertDestroyFn)(int32_t reserved);
typedef void (*AlertGetVerInfoFn)(TqGuid* guid, int32_t* version);
typedef uint32_t (*AlertGetFlagsFn)(void);
typedef void (*AlertRecallFn)(void* parentWidget);

/* ----------------------------------------------------------------------------------------- */
/* Quote-sheet column plug-ins (kind 2)                                                        */

/* QSPColumnGetTextAlignment answers 2 right, 6 centre, anything else left. */
typedef uint32_t (*QSPGetFlagsFn)(void);
typedef void (*QSPGetDescFn)(char* buffer, int32_t length);
typedef int32_t (*QSPPropertiesFn)(void* parentWidget);
typedef int32_t (*QSPColumnGetTextAlignmentFn)(void* column);
typedef void (*QSPColumnGetHeadingFn)(void* column, char* buffer, int32_t length);
typedef TqBool (*QSPColumnIsOwnerDrawFn)(void* column);
typedef void* (*QSPColumnCreateFn)(CPluginHost* host);
typedef void (*QSPColumnDestroyFn)(void* column);
typedef TqBool (*QSPColumnPropertiesFn)(void* column, void* parentWidget);
typedef void* (*QSPCellCreateFn)(void* column, const char* symbol);
typedef void (*QSPCellGetTextFn)(void* column, void* cell, char* buffer, int32_t length);
typedef void (*QSPCellDestroyFn)(void* cell);
/* painter may be NULL with an empty rectangle: the host only asks the cell to refresh. */
typedef void (*QSPCellDrawFn)(void* column, void* cell, void* painter, const TqRect* rect,
                              TqBool useAlternativeBackground, TqColorRef alternativeBackground);
typedef void (*QSPColumnSaveFn)(void* column, char* buffer, int32_t length);
typedef void (*QSPColumnLoadFn)(void* column, const char* text);
typedef TqBool (*QSPCellIsDirtyFn)(void* column, void* cell);
typedef void (*QSPGetVerInfoFn)(TqGuid* guid, int32_t* version);
typedef int32_t (*QSPCellSortValueFn)(void* column, void* cell);
typedef void (*QSPGetHelpUrlFn)(void* column, char* buffer, int32_t length);

/* ----------------------------------------------------------------------------------------- */
/* Field providers (kind 5)                                                                    */

/*
 * A field provider offers named data fields that the formula language, quote sheets and charts
 * use like built-in quote fields. DFPCreate returns a TqFieldProvider that the host wraps as one
 * of its column providers; the provider stays the plug-in's and goes through DFPDestroy.
 * Subscriptions are the host's opaque handles; a provider keeps one from Subscribe until
 * Unsubscribe and reports new data through CPluginHost::NotifyFieldProviderData.
 */
typedef struct TqFieldColumn {
    int32_t userValue;     /* handed to the formula catalogue unchanged */
    int32_t resultKind;    /* 0 number, 1 text */
    int32_t argumentCount; /* 0 for a plain field */
    uint32_t flags;        /* any of 0x70000000 hides the column from field menus */
    const char* argumentTypes;
    const char* category;
    int32_t id; /* the provider's own column number, passed back to the value operations */
    const char* key;
    const char* syntax;
    const char* longTitle;
    const char* shortTitle;
} TqFieldColumn;

typedef struct TqFieldProvider TqFieldProvider;
typedef struct TqFieldProviderOps {
    uint32_t structSize;
    /* The twelve operations in their fixed order; `column` is a TqFieldColumn::id. */
    TqBool (*Initialize)(TqFieldProvider* self);
    void (*Shutdown)(TqFieldProvider* self);
    void (*OnMainWindowDestroy)(TqFieldProvider* self);
    TqBool (*ChooseSectorIndustry)(TqFieldProvider* self, void* parentWidget, char* inOut,
                                   int32_t inOutLength, char* out1, int32_t out1Length,
                                   char* out2, int32_t out2Length);
    void (*Destroy)(TqFieldProvider* self, int32_t deleteFlag); /* slot kept; the host uses DFPDestroy */
    TqBool (*Subscribe)(TqFieldProvider* self, void* subscription, int32_t column,
                        const char* symbol, int32_t barCount);
    void (*Unsubscribe)(TqFieldProvider* self, void* subscription);
    TqBool (*GetRange)(TqFieldProvider* self, void* subscription, int32_t column, int32_t* first,
                       int32_t* last);
    TqBool (*GetValue)(TqFieldProvider* self, void* subscription, int32_t column,
                       const char* argument, int32_t index, int32_t reserved, double* value);
    TqBool (*GetText)(TqFieldProvider* self, void* subscription, int32_t column, int32_t index,
                      int32_t reserved, char* buffer, int32_t length);
    TqBool (*GetTime)(TqFieldProvider* self, void* subscription, int32_t column, int32_t index,
                      int32_t reserved, uint32_t* time);
    int32_t (*RequestRange)(TqFieldProvider* self, void* subscription, int32_t column,
                            int32_t first, int32_t last);
} TqFieldProviderOps;

struct TqFieldProvider {
    const TqFieldProviderOps* ops;
    const char* name;   /* the submenu title of its fields */
    uint32_t usageMask; /* 1 sheet field menus, 2 chart menus, 4 hot-list menus */
    int32_t columnCount;
    const TqFieldColumn* columns;
    const char* infoText[4];
    int32_t sectorIndustry; /* non-zero: charts offer "&Sector/Industry..." */
};

typedef void (*DFPGetDescFn)(char* buffer, int32_t length);
typedef int32_t (*DFPPropertiesFn)(void* parentWidget);
typedef void (*DFPGetVerInfoFn)(TqGuid* guid, int32_t* version);
typedef void (*DFPDestroyFn)(TqFieldProvider* provider);
typedef TqFieldProvider* (*DFPCreateFn)(CPluginHost* host);
typedef uint32_t (*DFPGetFlagsFn)(void);

/* ----------------------------------------------------------------------------------------- */
/* Export names of each family: required first, then optional. A library missing a required   */
/* name of a family is not a plug-in of that family.                                           */

#define TQ_DISPLAY_REQUIRED_EXPORTS                                                            \
    "DisplayCreate", "DisplayDestroy", "DisplaySize", "DisplayUpdateSymbolInterval",           \
        "DisplayProperties", "DisplayDisplayProperties", "DisplayGetIcon", "DisplaySave",      \
        "DisplayLoad", "DisplaySupportFlags", "DisplaySetProperty", "DisplayUiEnabled",        \
        "DisplayUiChecked", "DisplayGetTitle", "DisplayGetDesc", "DisplayIsFile",              \
        "DisplayIsModified", "DisplayTradeNotify", "DisplayGetString", "DisplayGetVerInfo"
#define TQ_DISPLAY_OPTIONAL_EXPORTS                                                            \
    "DisplaySetString", "DisplayOwnerDraw", "DisplayPrint", "DisplayGetHelpUrl",                \
        "DisplayInstanceProperties"

#define TQ_CHART_STUDY_REQUIRED_EXPORTS                                                        \
    "CSPCreate", "CSPDestroy", "CSPGetDesc", "CSPGetTitle", "CSPProperties",                   \
        "CSPStudyProperties", "CSPRefresh", "CSPDraw", "CSPSetRect", "CSPRequestSymbol",       \
        "CSPIsPriceStudy", "CSPSetMinMax", "CSPSave", "CSPLoad", "CSPScrollX",                 \
        "CSPCalcMinMax", "CSPSetXAxisRange", "CSPGetVerInfo", "CSPSetProperty",                \
        "CSPGetProperty", "CSPUpdateCursor"
#define TQ_CHART_STUDY_OPTIONAL_EXPORTS                                                        \
    "CSPSupportFlags", "CSPSaveEx", "CSPLoadEx", "CSPSetWnd", "CSPGetHelpUrl"

#define TQ_ALERT_REQUIRED_EXPORTS "AlertGetDesc", "AlertProperties", "AlertHandler", "AlertGetVerInfo"
#define TQ_ALERT_OPTIONAL_EXPORTS "AlertHandlerEx", "AlertDestroy", "AlertGetFlags", "AlertRecall"

#define TQ_QUOTE_SHEET_REQUIRED_EXPORTS                                                        \
    "QSPGetDesc", "QSPProperties", "QSPColumnGetTextAlignment", "QSPColumnGetHeading",         \
        "QSPColumnIsOwnerDraw", "QSPColumnCreate", "QSPColumnDestroy", "QSPColumnProperties",  \
        "QSPCellCreate", "QSPCellGetText", "QSPCellDestroy", "QSPCellDraw", "QSPColumnSave",   \
        "QSPColumnLoad", "QSPCellIsDirty", "QSPGetVerInfo", "QSPCellSortValue"
#define TQ_QUOTE_SHEET_OPTIONAL_EXPORTS "QSPGetFlags", "QSPGetHelpUrl"

#define TQ_FIELD_PROVIDER_REQUIRED_EXPORTS                                                     \
    "DFPGetDesc", "DFPProperties", "DFPDestroy", "DFPCreate", "DFPGetVerInfo"
#define TQ_FIELD_PROVIDER_OPTIONAL_EXPORTS "DFPGetFlags"

#ifdef __cplusplus
}
#endif

#endif
