#pragma once
// CPluginBase: one load of a plug-in library. Every wrapper kind derives from it, binds its
// family's export names and frees the library when it is deleted. A wrapper owns its load; the
// host never unloads a library otherwise, and never while anything can still call into it.

#include "plugin-sdk/include/tq_plugin_sdk.h"

#include <QString>
#include <QUuid>

class CPluginBase {
public:
    explicit CPluginBase(const QString& path);
    virtual ~CPluginBase();
    CPluginBase(const CPluginBase&) = delete;
    CPluginBase& operator=(const CPluginBase&) = delete;

    const QString& GetPath() const { return m_path; }
    const QString& GetBaseHelpUrl() const { return m_helpUrl; }
    bool IsLoaded() const { return m_handle != nullptr; }
    // Why the library did not load (empty when it did).
    const QString& LoadError() const { return m_loadError; }

protected:
    // The export of that name, or null (also when the library did not load).
    void* Resolve(const char* name) const;
    template <typename Fn>
    void Bind(Fn& slot, const char* name) { slot = reinterpret_cast<Fn>(Resolve(name)); }

private:
    QString m_path;
    QString m_helpUrl;
    QString m_loadError;
    void* m_handle = nullptr;
};

// GUIDs cross the boundary as 16 bytes; the program compares them as QUuid values.
QUuid GuidToUuid(const TqGuid& guid);
TqGuid UuidToGuid(const QUuid& uuid);
// Upper-case text with braces ("{60D27231-DA99-11D3-9798-0060977EE84E}").
QString GuidText(const QUuid& uuid);

// Reads a text a plug-in writes into a zero-filled buffer of `size` bytes given as size - 1.
template <typename Call>
QString ReadPluginText(int size, Call call)
{
    QByteArray buffer(size, '\0');
    call(buffer.data(), size - 1);
    return QString::fromUtf8(buffer.constData());
}
