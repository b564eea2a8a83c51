/* ornel2: the component objects of ORNEL_CreateObject and their event sinks (C++ only).
 *
 * A component object's virtual operations are GetLastError, DoEvents, then for every property
 * of its family, in property-number order, the read accessor followed (when the property can
 * be written) by the write accessor. Accessors take and give what _Get and _Set take and give:
 *   int property        int GetX() / int SetX(int value)
 *   text property       char* GetX() / int SetX(const char* value)
 *   indexed text        char* GetX(int index) / int SetX(int index, const char* value)
 *   byte block          char* GetX(int* length) / int SetX(const char* value, int length)
 *   received data       int GetX(char** block, int* length), which gives 0
 * Write accessors give 0 or an error code (the last error text tells more).
 *
 * An event sink has one virtual operation per event of its family, in event-id order, each
 * taking every argument by reference so that a handler may change it; results are ignored.
 * Texts are never null; a byte block is zero-terminated at its length during the call.
 * Derive from the family's sink, override the events wanted, and pass it to ORNEL_CreateObject.
 *
 * The property tables below drive both the declarations and the kit's implementation.
 */
#ifndef ORNEL2_KIT_OBJECTS_H
#define ORNEL2_KIT_OBJECTS_H

/* X(Name, property number, kind); kinds: INT_RW, INT_R, INT_W, TEXT_RW, TEXT_R, TEXT_W,
 * ITEXT_RW (indexed), ITEXT_R, BLOCK_RW, DATA_R. */
#define ORNEL_FTP_PROPERTIES(X)                                                                   \
    X(Action, 1, INT_RW) X(AltFile, 2, TEXT_RW) X(LastReply, 3, TEXT_R) X(LocalFile, 4, TEXT_RW)  \
    X(Passive, 5, INT_RW) X(Password, 6, TEXT_RW) X(ProxyBypass, 7, TEXT_RW)                      \
    X(ProxyPassword, 8, TEXT_RW) X(ProxyServer, 9, TEXT_RW) X(ProxyUser, 10, TEXT_RW)             \
    X(ReceivedData, 11, DATA_R) X(ReceivedDataMax, 12, INT_RW) X(RemoteFile, 13, TEXT_RW)         \
    X(RemoteHost, 14, TEXT_RW) X(RemotePath, 15, TEXT_RW) X(RemotePort, 16, INT_RW)               \
    X(SynchronousEvents, 17, INT_RW) X(Timeout, 18, INT_RW) X(TransferMode, 19, INT_RW)           \
    X(UseCache, 20, INT_RW) X(User, 21, TEXT_RW) X(WinInetVersion, 22, TEXT_R)                    \
    /* explicit TLS, after the designed properties */                                             \
    X(Secure, 23, INT_RW) X(SecurityFlags, 24, INT_RW)

#define ORNEL_HTTP_HEAD_PROPERTIES(X)                                                             \
    X(Accept, 1, TEXT_RW) X(Action, 2, INT_RW) X(AllowCookies, 3, INT_RW)                         \
    X(AttachedFile, 4, TEXT_RW) X(ContentType, 5, TEXT_RW) X(FormVarCount, 6, INT_RW)             \
    X(FormVarNames, 7, ITEXT_RW) X(FormVarValues, 8, ITEXT_RW) X(From, 9, TEXT_RW)                \
    X(Headers, 10, TEXT_R) X(HTTPVersion, 11, TEXT_RW) X(IfModifiedSince, 12, TEXT_RW)            \
    X(KeepAlive, 13, INT_RW) X(LocalFile, 14, TEXT_RW) X(OtherHeaders, 15, TEXT_RW)               \
    X(Password, 16, TEXT_RW) X(PostData, 17, BLOCK_RW) X(Pragma, 18, TEXT_RW)                     \
    X(ProxyBypass, 19, TEXT_RW) X(ProxyPassword, 20, TEXT_RW) X(ProxyServer, 21, TEXT_RW)         \
    X(ProxyUser, 22, TEXT_RW) X(ReceivedData, 23, DATA_R) X(ReceivedDataMax, 24, INT_RW)          \
    X(Referer, 25, TEXT_RW)
/* The properties after Referer; HTTPS numbers them one higher (its SecurityFlags is 26). */
#define ORNEL_HTTP_TAIL_PROPERTIES(X, o)                                                          \
    X(StatusLine, 26 + o, TEXT_R) X(SynchronousEvents, 27 + o, INT_RW) X(Timeout, 28 + o, INT_RW) \
    X(URL, 29 + o, TEXT_RW) X(URLPath, 30 + o, TEXT_RW) X(URLPort, 31 + o, INT_RW)                \
    X(URLScheme, 32 + o, TEXT_RW) X(URLServer, 33 + o, TEXT_RW) X(UseCache, 34 + o, INT_RW)       \
    X(User, 35 + o, TEXT_RW) X(UserAgent, 36 + o, TEXT_RW) X(WinInetVersion, 37 + o, TEXT_R)
#define ORNEL_HTTP_PROPERTIES(X) ORNEL_HTTP_HEAD_PROPERTIES(X) ORNEL_HTTP_TAIL_PROPERTIES(X, 0)
#define ORNEL_HTTPS_PROPERTIES(X)                                                                 \
    ORNEL_HTTP_HEAD_PROPERTIES(X) X(SecurityFlags, 26, INT_RW) ORNEL_HTTP_TAIL_PROPERTIES(X, 1)

#define ORNEL_NETDIAL_PROPERTIES(X)                                                               \
    X(Action, 1, INT_RW) X(CallbackNumber, 2, TEXT_RW) X(Domain, 3, TEXT_RW) X(Handle, 4, INT_RW) \
    X(Password, 5, TEXT_RW) X(Phonebook, 6, TEXT_RW) X(PhonebookEntry, 7, TEXT_RW)                \
    X(PhoneNumber, 8, TEXT_RW) X(User, 9, TEXT_RW)

#define ORNEL_VGRID_PROPERTIES(X)                                                                 \
    X(Action, 1, INT_RW) X(Col, 2, INT_RW) X(ColCount, 3, INT_RW) X(ColName, 4, TEXT_RW)          \
    X(DataTag, 5, INT_RW) X(FormVarCount, 6, INT_RW) X(FormVarNames, 7, ITEXT_RW)                 \
    X(FormVarValues, 8, ITEXT_RW) X(OtherHeaders, 9, TEXT_RW) X(Password, 10, TEXT_RW)            \
    X(PostData, 11, BLOCK_RW) X(ProxyBypass, 12, TEXT_RW) X(ProxyPassword, 13, TEXT_RW)           \
    X(ProxyServer, 14, TEXT_RW) X(ProxyUser, 15, TEXT_RW) X(Row, 16, INT_RW)                      \
    X(RowCount, 17, INT_RW) X(SecurityFlags, 18, INT_RW) X(SlotValue, 19, TEXT_RW)                \
    X(SynchronousEvents, 20, INT_RW) X(Timeout, 21, INT_RW) X(URL, 22, TEXT_RW)                   \
    X(User, 23, TEXT_RW) X(WinInetVersion, 24, TEXT_R)

#define ORNEL_XMLP_PROPERTIES(X)                                                                  \
    X(AttrCount, 1, INT_R) X(AttrName, 2, ITEXT_R) X(AttrValue, 3, ITEXT_R)                       \
    X(ExtraNameChars, 4, TEXT_RW) X(ExtraWhitespace, 5, TEXT_RW) X(TextByLine, 6, INT_RW)         \
    X(Input, 7, TEXT_W) X(KeepLineFeeds, 8, INT_RW) X(Reset, 9, INT_W)

/* The accessors of one property, as pure virtual declarations. */
#define ORNEL_DECLARE_INT_R(Name) virtual int Get##Name() = 0;
#define ORNEL_DECLARE_INT_W(Name) virtual int Set##Name(int value) = 0;
#define ORNEL_DECLARE_INT_RW(Name) ORNEL_DECLARE_INT_R(Name) ORNEL_DECLARE_INT_W(Name)
#define ORNEL_DECLARE_TEXT_R(Name) virtual char* Get##Name() = 0;
#define ORNEL_DECLARE_TEXT_W(Name) virtual int Set##Name(const char* value) = 0;
#define ORNEL_DECLARE_TEXT_RW(Name) ORNEL_DECLARE_TEXT_R(Name) ORNEL_DECLARE_TEXT_W(Name)
#define ORNEL_DECLARE_ITEXT_R(Name) virtual char* Get##Name(int index) = 0;
#define ORNEL_DECLARE_ITEXT_RW(Name)                                                              \
    ORNEL_DECLARE_ITEXT_R(Name) virtual int Set##Name(int index, const char* value) = 0;
#define ORNEL_DECLARE_BLOCK_RW(Name)                                                              \
    virtual char* Get##Name(int* length) = 0;                                                     \
    virtual int Set##Name(const char* value, int length) = 0;
#define ORNEL_DECLARE_DATA_R(Name) virtual int Get##Name(char** block, int* length) = 0;
#define ORNEL_DECLARE(Name, number, kind) ORNEL_DECLARE_##kind(Name)

#define ORNEL_COMPONENT_CLASS(Class, PROPERTIES)                                                  \
    class Class {                                                                                 \
    public:                                                                                       \
        virtual const char* GetLastError() = 0;                                                   \
        virtual int DoEvents() = 0;                                                               \
        PROPERTIES(ORNEL_DECLARE)                                                                 \
                                                                                                  \
    protected:                                                                                    \
        ~Class() = default;                                                                       \
    };

ORNEL_COMPONENT_CLASS(FtpComponent, ORNEL_FTP_PROPERTIES)
ORNEL_COMPONENT_CLASS(HttpComponent, ORNEL_HTTP_PROPERTIES)
ORNEL_COMPONENT_CLASS(HttpsComponent, ORNEL_HTTPS_PROPERTIES)
ORNEL_COMPONENT_CLASS(NetDialComponent, ORNEL_NETDIAL_PROPERTIES)
ORNEL_COMPONENT_CLASS(GridComponent, ORNEL_VGRID_PROPERTIES)
ORNEL_COMPONENT_CLASS(XmlComponent, ORNEL_XMLP_PROPERTIES)

/* What ORNEL_CreateObject takes: the sink of the object's family (or null). */
class KitEventSink {
protected:
    ~KitEventSink() = default;
};

class FtpEventSink : public KitEventSink {
public:
    virtual int DirList(char** name, int* isDirectory, int* size, char** date, char** time) { return 0; }
    virtual int EndTransfer() { return 0; }
    virtual int Error(short* code, char** description) { return 0; }
    virtual int PITrail(int* status, char** text) { return 0; }
    virtual int StartTransfer() { return 0; }
    virtual int Transfer(int* bytesSoFar, char** data, int* length) { return 0; }

protected:
    ~FtpEventSink() = default;
};

/* HTTP and HTTPS. */
class HttpEventSink : public KitEventSink {
public:
    virtual int EndTransfer() { return 0; }
    virtual int Error(short* code, char** description) { return 0; }
    virtual int Header(char** field, char** value) { return 0; }
    virtual int StartTransfer() { return 0; }
    virtual int Status(int* status, char** text) { return 0; }
    virtual int Transfer(int* bytesSoFar, char** data, int* length) { return 0; }

protected:
    ~HttpEventSink() = default;
};

class NetDialEventSink : public KitEventSink {
public:
    virtual int ConnectedEntry(int* handle, char** entry, char** deviceType, char** deviceName, char** state)
    {
        return 0;
    }
    virtual int Error(short* code, char** description) { return 0; }
    virtual int PhonebookEntry(char** entry) { return 0; }
    virtual int Status(int* state, int* error, char** stateText, char** errorText) { return 0; }

protected:
    ~NetDialEventSink() = default;
};

class GridEventSink : public KitEventSink {
public:
    virtual int Error(short* code, char** description) { return 0; }
    virtual int Header(char** field, char** value) { return 0; }
    virtual int Progress(int* percent, char** data, int* length) { return 0; }
    virtual int Status(int* status, char** text) { return 0; }

protected:
    ~GridEventSink() = default;
};

class XmlEventSink : public KitEventSink {
public:
    virtual int StartElement(char** name) { return 0; }
    virtual int Comment(char** text) { return 0; }
    virtual int EndElement(char** name) { return 0; }
    virtual int EmptyElement(char** name) { return 0; }
    virtual int Error(short* code, char** description) { return 0; }
    /* text starts as the reference itself; a handler may point it at its own replacement */
    virtual int EntityReference(char** name, char** text) { return 0; }
    virtual int Declaration(char** text) { return 0; }
    virtual int ProcessingInstruction(char** text) { return 0; }
    virtual int Section(char** keyword, char** content) { return 0; }
    virtual int Characters(char** text) { return 0; }

protected:
    ~XmlEventSink() = default;
};

#endif
