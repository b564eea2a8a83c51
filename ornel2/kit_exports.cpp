// The exports: the factory, and six entries per family over one object type whose engine
// delivers events to a C callback or to a component's sink.
#include "ornel2/ornel2.h"

#include "ornel2/ftp_engine.h"
#include "ornel2/grid_engine.h"
#include "ornel2/http_engine.h"
#include "ornel2/netdial_engine.h"
#include "ornel2/xml_engine.h"

#include <cstring>
#include <memory>
#include <new>

namespace ornel2 {
namespace {

// A text a handler stored in place of an argument is copied up to this size.
constexpr std::size_t kMaxReplacedText = 1 << 20;

// Both kinds of object share this layout, so either can be destroyed through the factory.
class KitObject : public KitComponent {
public:
    KitObject(int type, std::unique_ptr<KitEngine> engine) : m_type(type), m_engine(std::move(engine)) {}
    virtual ~KitObject() = default;
    int type() const { return m_type; }
    KitEngine& engine() { return *m_engine; }

    const char* GetLastError() override { return engine().lastError(); }
    int DoEvents() override { return m_type == ORNEL_XMLP ? 0 : engine().doEvents(); }
    intptr_t Get(int property, int index, int* length) override;
    int Set(int property, int index, const char* value, int length) override;

protected:
    // Hands one event to a callback-shaped receiver and reads back what the handler changed.
    template <class Call>
    static void forward(EventArgs& args, Call&& call)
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
            } else if (a.type == EventArg::Text
                       && values[i] != reinterpret_cast<intptr_t>(a.bytes.c_str())) {
                const char* replaced = reinterpret_cast<const char*>(values[i]);
                a.bytes = replaced ? std::string(replaced, strnlen(replaced, kMaxReplacedText))
                                   : std::string();
            }
        }
    }

private:
    int m_type;
    std::unique_ptr<KitEngine> m_engine;
};

class KitCObject final : public KitObject {
public:
    KitCObject(int type, std::unique_ptr<KitEngine> engine, KitEventCallback callback)
        : KitObject(type, std::move(engine)), m_callback(callback)
    {
        this->engine().setReceiver([this](int id, EventArgs& args) {
            if (!m_callback)
                return;
            forward(args, [&](int argc, intptr_t* values, int* lengths) {
                m_callback(this, id, argc, values, lengths);
            });
        });
    }

private:
    KitEventCallback m_callback;
};

class KitComponentObject final : public KitObject {
public:
    KitComponentObject(int type, std::unique_ptr<KitEngine> engine, KitEventSink* sink)
        : KitObject(type, std::move(engine)), m_sink(sink)
    {
        this->engine().setReceiver([this](int id, EventArgs& args) {
            if (!m_sink)
                return;
            forward(args, [&](int argc, intptr_t* values, int* lengths) {
                m_sink->Event(id, argc, values, lengths);
            });
        });
    }
private:
    KitEventSink* m_sink;
};

// A new engine of a family with its defaults; the factory's objects start from other defaults.
std::unique_ptr<KitEngine> makeEngine(int type, bool component)
{
    switch (type) {
    case ORNEL_FTP: {
        auto e = std::make_unique<FtpEngine>();
        e->reset();
        if (component) {
            e->setProperty(FtpEngine::kUseCache, 0, reinterpret_cast<const char*>(1), 0);
            e->setProperty(FtpEngine::kTimeout, 0, nullptr, 0);
        }
        return e;
    }
    case ORNEL_HTTP:
    case ORNEL_HTTPS: {
        auto e = std::make_unique<HttpEngine>(type == ORNEL_HTTPS);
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
        auto e = std::make_unique<XmlEngine>();
        e->reset();
        return e;
    }
    case ORNEL_NETDIAL: {
        auto e = std::make_unique<NetDialEngine>();
        e->reset();
        return e;
    }
    case ORNEL_VGRID: {
        auto e = std::make_unique<GridEngine>();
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
        return new KitCObject(type, makeEngine(type, false), callback);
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

// No exception leaves the exports: running out of memory is the kit's 200.
intptr_t getOf(void* object, int property, int index, int* length)
{
    try {
        return object ? objectOf(object)->engine().getProperty(property, index, length) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

int setOf(void* object, int property, int index, const char* value, int length)
{
    if (!object)
        return -1;
    KitEngine& e = objectOf(object)->engine();
    try {
        return e.mapError(e.setProperty(property, index, value, length));
    } catch (const std::exception&) {
        return e.mapError(kOutOfMemory);
    }
}

int closeOf(void* object)
{
    delete objectOf(object);
    return 0;
}

int doEventsOf(void* object)
{
    return object ? objectOf(object)->engine().doEvents() : 0;
}

const char* lastErrorOf(void* object)
{
    return object ? objectOf(object)->engine().lastError() : nullptr;
}

intptr_t KitObject::Get(int property, int index, int* length)
{
    return getOf(this, property, index, length);
}

int KitObject::Set(int property, int index, const char* value, int length)
{
    return setOf(this, property, index, value, length);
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
        return static_cast<KitObject*>(new KitComponentObject(type, makeEngine(type, true), sink));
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
    delete objectOf(object);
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
