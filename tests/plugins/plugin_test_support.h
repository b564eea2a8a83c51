#pragma once
// Test plug-ins are copied into the test's own plug-in folder under its home; their recorders
// are read through the same load the registry uses.

#include "framework/base_doc.h"
#include "framework/doc_template.h"
#include "host/plugin_registry.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <string>

inline QString InstallTestPlugin(const QString& fixture, const QString& as)
{
    const QString folder = CPluginRegistry::UserPluginFolder();
    QDir().mkpath(folder);
    const QString target = folder + QLatin1Char('/') + as;
    QFile::remove(target);
    QFile::copy(QStringLiteral(TQ_TEST_PLUGIN_DIR "/") + fixture + QStringLiteral(".so"), target);
    return target;
}

// Keeps the library loaded for the test's life, so its records outlive the registry's loads.
class PluginRecorder {
public:
    explicit PluginRecorder(const QString& path)
        : m_handle(dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL)) {}
    ~PluginRecorder() { if (m_handle) dlclose(m_handle); }
    std::string Records() const
    {
        auto fn = m_handle ? reinterpret_cast<const char* (*)()>(dlsym(m_handle, "TestRecords")) : nullptr;
        return fn ? fn() : "";
    }
    void Clear() const
    {
        if (auto fn = m_handle ? reinterpret_cast<void (*)()>(dlsym(m_handle, "TestClearRecords")) : nullptr)
            fn();
    }

private:
    void* m_handle;
};

// Counts the loads of the test display library (its constructors write a line to a file named
// by TQ_TEST_PLUGIN_LOAD_LOG) while it lives.
class PluginLoadLog {
public:
    PluginLoadLog() { qputenv("TQ_TEST_PLUGIN_LOAD_LOG", QFile::encodeName(m_dir.filePath("loads"))); }
    ~PluginLoadLog() { qunsetenv("TQ_TEST_PLUGIN_LOAD_LOG"); }
    int Loads() const
    {
        QFile f(m_dir.filePath("loads"));
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    }

private:
    QTemporaryDir m_dir;
};

inline void WriteCache(const QByteArray& text)
{
    QFile f(CPluginRegistry::CachePath());
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
}

inline QByteArray ReadCache()
{
    QFile f(CPluginRegistry::CachePath());
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Closes every window (plug-in windows with them) and unloads the plug-ins, so a test leaves no
// instance behind for the next one.
inline void CloseWindowsAndPlugins(CDocManager& manager)
{
    for (CBaseDoc* doc : manager.AllDocuments())
        doc->OnCloseDocument();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CPluginRegistry::Instance().ReleaseLoadedPlugins();
    CPluginRegistry::Instance().Clear();
}
