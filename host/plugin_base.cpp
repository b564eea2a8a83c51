#include "host/plugin_base.h"

#include "host/plugin_registry.h"

#include <QFile>
#include <dlfcn.h>

CPluginBase::CPluginBase(const QString& path)
    : m_path(path)
    , m_helpUrl(CPluginRegistry::Instance().FindHelpUrlByPath(path))
{
    // RTLD_LOCAL: plug-ins each keep their own symbols; RTLD_NOW: a library with a missing
    // dependency fails here rather than at its first call.
    m_handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* error = dlerror();
        m_loadError = QString::fromLocal8Bit(error ? error : "not loadable");
    }
}

CPluginBase::~CPluginBase()
{
    if (m_handle)
        dlclose(m_handle);
}

void* CPluginBase::Resolve(const char* name) const
{
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

QUuid GuidToUuid(const TqGuid& g)
{
    return QUuid(g.data1, g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3],
                 g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
}

TqGuid UuidToGuid(const QUuid& u)
{
    TqGuid g{};
    g.data1 = u.data1;
    g.data2 = u.data2;
    g.data3 = u.data3;
    for (int i = 0; i < 8; ++i)
        g.data4[i] = u.data4[i];
    return g;
}

QString GuidText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithBraces).toUpper();
}
