// The exports: the factory, and six entries per family over one object type whose engine
// delivers events to a C callback or to a component's sink.
#include "ornel2/ornel2.h"

#include "ornel2/ftp_engine.h"
#include "ornel2/grid_engine.h"
#include "ornel2/http_engine.h"
#include "ornel2/netdial_engine.h"
#include "ornel2/xml_engine.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace ornel2 {
namespace {

// A text a handler stored in place of an argument is copied up to this size.
constexpr std::size_t kMaxReplacedText = 1 << 20;

// Hands one event to a callback-shaped receiver and reads back what the handler changed.
template <class Call>
void forward(EventArgs& args, Call&& call)
{
    const int argc = static_cast<int>(args.size());
    intptr_t values[8] = {};
    int lengths[8] = {};
    for (int i = 0; i < argc && i < 7; ++i) {
        const EventArg& a = args[i];
        if (a.type == EventArg::Int) {
            values[i] = a.number;
        } else {
            values[i] = reinterpret_cast<intptr_t>(a.bytes.c_str());
            lengths[i] = a.type == EventArg::Block ? static_cast<int>(a.bytes.size()) : 0;
        }
    }
    call(argc, values, lengths);
    for (int i = 0; i < argc && i < 7; ++i) {
        EventArg& a = args[i];
        if (a.type == EventArg::Int) {
            a.number = values[i];
        } else if (a.type == EventArg::Text && values[i] != reinterpret_cast<intptr_t>(a.bytes.c_str())) {
            const char* replaced = reinterpret_cast<const char*>(values[i]);
            a.bytes = replaced ? std::string(replaced, strnlen(replaced, kMaxReplacedText)) : std::string();
        }
    }
}

// The C object of the _Init exports: its events go to one callback.
class KitObject {
public:
    KitObject(int type, std::shared_ptr<KitEngine> engine, KitEventCallback callback)
        : m_type(type), m_engine(std::move(engine)), m_callback(callback)
    {
        m_engine->setReceiver([this](int id, EventArgs& args) {
            if (!m_callback)
                return;
            forward(args, [&](int argc, intptr_t* values, int* lengths) {
                m_callback(this, id, argc, values, lengths);
            });
        });
    }
    ~KitObject() { m_engine->close(); }
    KitObject(const KitObject&) = delete;
    KitObject& operator=(const KitObject&) = delete;
    int type() const { return m_type; }
    // A call holds the engine for as long as it runs: the host may close the object inside it.
    std::shared_ptr<KitEngine> engine() const { return m_engine; }

private:
    int m_type;
    std::shared_ptr<KitEngine> m_engine;
    KitEventCallback m_callback;
};

// An event's arguments as a sink operation takes them: every one by reference.
struct SinkArgs {
    explicit SinkArgs(EventArgs& args) : m_args(args)
    {
        for (std::size_t i = 0; i < args.size() && i < kMax; ++i) {
            number[i] = static_cast<int>(args[i].number);
            code[i] = static_cast<short>(args[i].number);
            text[i] = const_cast<char*>(args[i].bytes.c_str());
            length[i] = static_cast<int>(args[i].bytes.size());
        }
    }
    // Reads back what the handler changed: integers, and a text it pointed at its own.
    void readBack(bool codeAt0)
    {
        for (std::size_t i = 0; i < m_args.size() && i < kMax; ++i) {
            EventArg& a = m_args[i];
            if (a.type == EventArg::Int)
                a.number = codeAt0 && i == 0 ? code[i] : number[i];
            else if (a.type == EventArg::Text && text[i] != a.bytes.c_str())
                a.bytes = text[i] ? std::string(text[i], strnlen(text[i], kMaxReplacedText)) : std::string();
        }
    }
    static constexpr std::size_t kMax = 8;
    int number[kMax] = {};
    short code[kMax] = {};
    char* text[kMax] = {};
    int length[kMax] = {};

private:
    EventArgs& m_args;
};

// One event of a family to the operation of its sink that has that event's number.
void toSink(int type, KitEventSink* sink, int id, EventArgs& args)
{
    SinkArgs a(args);
    int* n = a.number;
    char** t = a.text;
    int* l = a.length;
    // Error (never raised by the kit) carries a 16-bit code.
    bool codeAt0 = false;
    switch (type) {
    case ORNEL_FTP: {
        auto* s = static_cast<FtpEventSink*>(sink);
        switch (id) {
        case 1: s->DirList(&t[0], &n[1], &n[2], &t[3], &t[4]); break;
        case 2: s->EndTransfer(); break;
        case 3: codeAt0 = true; s->Error(&a.code[0], &t[1]); break;
        case 4: s->PITrail(&n[0], &t[1]); break;
        case 5: s->StartTransfer(); break;
        case 6: s->Transfer(&n[0], &t[1], &l[1]); break;
        }
        break;
    }
    case ORNEL_HTTP:
    case ORNEL_HTTPS: {
        auto* s = static_cast<HttpEventSink*>(sink);
        switch (id) {
        case 1: s->EndTransfer(); break;
        case 2: codeAt0 = true; s->Error(&a.code[0], &t[1]); break;
        case 3: s->Header(&t[0], &t[1]); break;
        case 4: s->StartTransfer(); break;
        case 5: s->Status(&n[0], &t[1]); break;
        case 6: s->Transfer(&n[0], &t[1], &l[1]); break;
        }
        break;
    }
    case ORNEL_NETDIAL: {
        auto* s = static_cast<NetDialEventSink*>(sink);
        switch (id) {
        case 1: s->ConnectedEntry(&n[0], &t[1], &t[2], &t[3], &t[4]); break;
        case 2: codeAt0 = true; s->Error(&a.code[0], &t[1]); break;
        case 3: s->PhonebookEntry(&t[0]); break;
        case 4: s->Status(&n[0], &n[1], &t[2], &t[3]); break;
        }
        break;
    }
    case ORNEL_VGRID: {
        auto* s = static_cast<GridEventSink*>(sink);
        switch (id) {
        case 1: codeAt0 = true; s->Error(&a.code[0], &t[1]); break;
        case 2: s->Header(&t[0], &t[1]); break;
        case 3: s->Progress(&n[0], &t[1], &l[1]); break;
        case 4: s->Status(&n[0], &t[1]); break;
        }
        break;
    }
    case ORNEL_XMLP: {
        auto* s = static_cast<XmlEventSink*>(sink);
        switch (id) {
        case 1: s->StartElement(&t[0]); break;
        case 2: s->Comment(&t[0]); break;
        case 3: s->EndElement(&t[0]); break;
        case 4: s->EmptyElement(&t[0]); break;
        case 5: codeAt0 = true; s->Error(&a.code[0], &t[1]); break;
        case 6: s->EntityReference(&t[0], &t[1]); break;
        case 7: s->Declaration(&t[0]); break;
        case 8: s->ProcessingInstruction(&t[0]); break;
        case 9: s->Section(&t[0], &t[1]); break;
        case 10: s->Characters(&t[0]); break;
        }
        break;
    }
    default:
        return;
    }
    a.readBack(codeAt0);
}

// No exception leaves the exports or the accessors: running out of memory is the kit's 200.
intptr_t engineGet(const std::shared_ptr<KitEngine> e, int property, int index, int* length)
{
    try {
        return e->getProperty(property, index, length);
    } catch (const std::exception&) {
        return 0;
    }
}

// The engine is held by value: a write may run the host's events, and the host may close the
// object in one of them.
int engineSet(const std::shared_ptr<KitEngine> e, int property, int index, const char* value, int length)
{
    try {
        return e->mapError(e->setProperty(property, index, value, length));
    } catch (const std::exception&) {
        return e->mapError(kOutOfMemory);
    }
}

int engineDoEvents(const std::shared_ptr<KitEngine> e)
{
    return e->doEvents();
}

// What every component object holds behind its family's table of accessors.
class ComponentCore {
public:
    ComponentCore(int type, std::shared_ptr<KitEngine> engine, KitEventSink* sink)
        : m_type(type), m_engine(std::move(engine)), m_sink(sink)
    {
        m_engine->setReceiver([this](int id, EventArgs& args) {
            if (m_sink)
                toSink(m_type, m_sink, id, args);
        });
    }
    virtual ~ComponentCore() { m_engine->close(); }
    ComponentCore(const ComponentCore&) = delete;
    ComponentCore& operator=(const ComponentCore&) = delete;

protected:
    const char* lastErrorText() { return m_engine->lastError(); }
    int pump() { return m_type == ORNEL_XMLP ? 0 : engineDoEvents(m_engine); }
    intptr_t get(int property, int index, int* length) { return engineGet(m_engine, property, index, length); }
    int set(int property, int index, const char* value, int length)
    {
        return engineSet(m_engine, property, index, value, length);
    }
    static const char* number(int value) { return reinterpret_cast<const char*>(static_cast<intptr_t>(value)); }

private:
    int m_type;
    std::shared_ptr<KitEngine> m_engine;
    KitEventSink* m_sink;
};

#define ORNEL_IMPLEMENT_INT_R(Name, n) \
    int Get##Name() override { return static_cast<int>(get(n, 0, nullptr)); }
#define ORNEL_IMPLEMENT_INT_W(Name, n) \
    int Set##Name(int value) override { return set(n, 0, number(value), 0); }
#define ORNEL_IMPLEMENT_INT_RW(Name, n) ORNEL_IMPLEMENT_INT_R(Name, n) ORNEL_IMPLEMENT_INT_W(Name, n)
#define ORNEL_IMPLEMENT_TEXT_R(Name, n) \
    char* Get##Name() override { return reinterpret_cast<char*>(get(n, 0, nullptr)); }
#define ORNEL_IMPLEMENT_TEXT_W(Name, n) \
    int Set##Name(const char* value) override { return set(n, 0, value, 0); }
#define ORNEL_IMPLEMENT_TEXT_RW(Name, n) ORNEL_IMPLEMENT_TEXT_R(Name, n) ORNEL_IMPLEMENT_TEXT_W(Name, n)
#define ORNEL_IMPLEMENT_ITEXT_R(Name, n) \
    char* Get##Name(int index) override { return reinterpret_cast<char*>(get(n, index, nullptr)); }
#define ORNEL_IMPLEMENT_ITEXT_RW(Name, n) \
    ORNEL_IMPLEMENT_ITEXT_R(Name, n) \
    int Set##Name(int index, const char* value) override { return set(n, index, value, 0); }
#define ORNEL_IMPLEMENT_BLOCK_RW(Name, n) \
    char* Get##Name(int* length) override { return reinterpret_cast<char*>(get(n, 0, length)); } \
    int Set##Name(const char* value, int length) override { return set(n, 0, value, length); }
#define ORNEL_IMPLEMENT_DATA_R(Name, n) \
    int Get##Name(char** block, int* length) override \
    { \
        int size = 0; \
        char* data = reinterpret_cast<char*>(get(n, 0, &size)); \
        if (block) \
            *block = data; \
        if (length) \
            *length = size; \
        return 0; \
    }
#define ORNEL_IMPLEMENT(Name, n, kind) ORNEL_IMPLEMENT_##kind(Name, n)

// The family's table of accessors first (the caller's view of the object), the engine behind it.
#define ORNEL_COMPONENT_OBJECT(Impl, Interface, PROPERTIES) \
    class Impl final : public Interface, public ComponentCore { \
    public: \
        using ComponentCore::ComponentCore; \
        const char* GetLastError() override { return lastErrorText(); } \
        int DoEvents() override { return pump(); } \
        PROPERTIES(ORNEL_IMPLEMENT) \
    };

ORNEL_COMPONENT_OBJECT(FtpObject, FtpComponent, ORNEL_FTP_PROPERTIES)
ORNEL_COMPONENT_OBJECT(HttpObject, HttpComponent, ORNEL_HTTP_PROPERTIES)
ORNEL_COMPONENT_OBJECT(HttpsObject, HttpsComponent, ORNEL_HTTPS_PROPERTIES)
ORNEL_COMPONENT_OBJECT(NetDialObject, NetDialComponent, ORNEL_NETDIAL_PROPERTIES)
ORNEL_COMPONENT_OBJECT(GridObject, GridComponent, ORNEL_VGRID_PROPERTIES)
ORNEL_COMPONENT_OBJECT(XmlObject, XmlComponent, ORNEL_XMLP_PROPERTIES)

// The component objects alive, by the address the caller holds: ORNEL_DeleteObject takes
// either kind of object and must know which it was given.
std::mutex g_componentsLock;
std::map<void*, ComponentCore*> g_components;

// A new engine of a family with its defaults; the factory's objects start from other defaults.
std::shared_ptr<KitEngine> makeEngine(int type, bool component)
{
    switch (type) {
    case ORNEL_FTP: {
        auto e = std::make_shared<FtpEngine>();
        e->reset();
        if (component) {
            e->setProperty(FtpEngine::kUseCache, 0, reinterpret_cast<const char*>(1), 0);
            e->setProperty(FtpEngine::kTimeout, 0, nullptr, 0);
        }
        return e;
    }
    case ORNEL_HTTP:
    case ORNEL_HTTPS: {
        auto e = std::make_shared<HttpEngine>(type == ORNEL_HTTPS);
        e->reset();
        if (component) {
            e->setProp(HttpProp::UserAgent, 0, "Quarlin's ornelHTTP Control", 0);
            e->setProp(HttpProp::Timeout, 0, nullptr, 0);
            for (HttpProp p : {HttpProp::Accept, HttpProp::LocalFile, HttpProp::Password,
                               HttpProp::User, HttpProp::URL})
                e->setProp(p, 0, "", 0);
        }
        return e;
    }
    case ORNEL_XMLP: {
        auto e = std::make_shared<XmlEngine>();
        e->reset();
        return e;
    }
    case ORNEL_NETDIAL: {
        auto e = std::make_shared<NetDialEngine>();
        e->reset();
        return e;
    }
    case ORNEL_VGRID: {
        auto e = std::make_shared<GridEngine>();
        e->reset();
        return e;
    }
    default:
        return nullptr;
    }
}

KitObject* makeCObject(int type, KitEventCallback callback)
{
    try {
        return new KitObject(type, makeEngine(type, false), callback);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool isFamily(int type)
{
    return type == ORNEL_FTP || type == ORNEL_HTTP || type == ORNEL_HTTPS || type == ORNEL_XMLP
        || type == ORNEL_NETDIAL || type == ORNEL_VGRID;
}

KitObject* objectOf(void* object)
{
    return static_cast<KitObject*>(object);
}

intptr_t getOf(void* object, int property, int index, int* length)
{
    return object ? engineGet(objectOf(object)->engine(), property, index, length) : 0;
}

int setOf(void* object, int property, int index, const char* value, int length)
{
    return object ? engineSet(objectOf(object)->engine(), property, index, value, length) : -1;
}

int closeOf(void* object)
{
    delete objectOf(object);
    return 0;
}

int doEventsOf(void* object)
{
    return object ? engineDoEvents(objectOf(object)->engine()) : 0;
}

const char* lastErrorOf(void* object)
{
    return object ? objectOf(object)->engine()->lastError() : nullptr;
}

} // namespace
} // namespace ornel2

using namespace ornel2;

extern "C" {

void* ORNEL_CreateObject(int type, KitEventSink* sink)
{
    if (!isFamily(type))
        return nullptr;
    try {
        auto engine = makeEngine(type, true);
        void* object = nullptr;
        ComponentCore* core = nullptr;
        const auto make = [&](auto* made) {
            object = static_cast<void*>(made);
            core = made;
        };
        switch (type) {
        case ORNEL_FTP: make(new FtpObject(type, std::move(engine), sink)); break;
        case ORNEL_HTTP: make(new HttpObject(type, std::move(engine), sink)); break;
        case ORNEL_HTTPS: make(new HttpsObject(type, std::move(engine), sink)); break;
        case ORNEL_NETDIAL: make(new NetDialObject(type, std::move(engine), sink)); break;
        case ORNEL_VGRID: make(new GridObject(type, std::move(engine), sink)); break;
        default: make(new XmlObject(type, std::move(engine), sink)); break;
        }
        std::lock_guard lock(g_componentsLock);
        g_components[object] = core;
        return object;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* _ORNEL_CreateObject(int type, KitEventSink* sink)
{
    return ORNEL_CreateObject(type, sink);
}

void ORNEL_DeleteObject(int type, void* object)
{
    if (!object || !isFamily(type))
        return;
    ComponentCore* core = nullptr;
    {
        std::lock_guard lock(g_componentsLock);
        if (auto it = g_components.find(object); it != g_components.end()) {
            core = it->second;
            g_components.erase(it);
        }
    }
    if (core)
        delete core;
    else
        closeOf(object);
}

void _ORNEL_DeleteObject(int type, void* object)
{
    ORNEL_DeleteObject(type, object);
}

#define ORNEL_FAMILY(prefix, type)                                                                 \
    void* prefix##_Init(KitEventCallback callback, intptr_t)                                     \
    {                                                                                             \
        return static_cast<void*>(makeCObject(type, callback));                                   \
    }                                                                                             \
    intptr_t prefix##_Get(void* object, int property, int index, int* length)                    \
    {                                                                                             \
        return getOf(object, property, index, length);                                            \
    }                                                                                             \
    int prefix##_Set(void* object, int property, int index, const char* value, int length)        \
    {                                                                                             \
        return setOf(object, property, index, value, length);                                     \
    }                                                                                             \
    int prefix##_Close(void* object) { return closeOf(object); }                                  \
    const char* prefix##_GetLastError(void* object) { return lastErrorOf(object); }

ORNEL_FAMILY(ornelFTP, ORNEL_FTP)
ORNEL_FAMILY(ornelHTTP, ORNEL_HTTP)
ORNEL_FAMILY(ornelHTTPS, ORNEL_HTTPS)
ORNEL_FAMILY(ornelXMLp, ORNEL_XMLP)
ORNEL_FAMILY(ornelNetDial, ORNEL_NETDIAL)
ORNEL_FAMILY(ornelvGrid, ORNEL_VGRID)

int ornelFTP_DoEvents(void* object) { return doEventsOf(object); }
int ornelHTTP_DoEvents(void* object) { return doEventsOf(object); }
int ornelHTTPS_DoEvents(void* object) { return doEventsOf(object); }
int ornelNetDial_DoEvents(void* object) { return doEventsOf(object); }
int ornelvGrid_DoEvents(void* object) { return doEventsOf(object); }
// The parser runs inside its Input writes: there is nothing to pump.
int ornelXMLp_DoEvents(void*) { return 0; }

} // extern "C"
