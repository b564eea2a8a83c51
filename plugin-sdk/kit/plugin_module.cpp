#include "plugin_module.h"

#include "plugin_text_io.h"
#include "private_profile_settings.h"

namespace tqkit {

PluginModule::PluginModule(const char* fileName, const char* applicationName, const char* companyWord)
    : m_fileName(QString::fromUtf8(fileName))
    , m_applicationName(QString::fromUtf8(applicationName))
    , m_companyWord(QString::fromUtf8(companyWord))
{
}

QSettings& PluginModule::Settings()
{
    if (!m_settings)
        m_settings = OpenPrivateProfile(QString::fromStdString(PluginSettingsPath(m_fileName.toStdString())));
    else
        // Another instance of the program may have saved the file since: every command starts
        // from what is stored, not from what this process read before.
        m_settings->sync();
    return *m_settings;
}

QStringList RecentList::Entries() const
{
    // A list kept open in a dialog reads what another instance of the program stored meanwhile,
    // so that an Add keeps it.
    m_settings.sync();
    QStringList out;
    for (int i = 1; i <= m_size; ++i) {
        const QString value = m_settings.value(m_section + QStringLiteral("/MRU%1").arg(i)).toString();
        if (!value.isEmpty())
            out << value;
    }
    return out;
}

QStringList RecentList::EntriesAfter(const QStringList& added) const
{
    QStringList entries = Entries();
    for (const QString& text : added) {
        if (text.isEmpty())
            continue;
        entries.removeIf([&](const QString& e) { return e.compare(text, Qt::CaseInsensitive) == 0; });
        entries.prepend(text);
        while (entries.size() > m_size)
            entries.removeLast();
    }
    return entries;
}

void RecentList::Add(const QString& text)
{
    if (text.isEmpty())
        return;
    const QStringList entries = EntriesAfter({text});
    for (int i = 1; i <= m_size; ++i)
        m_settings.setValue(m_section + QStringLiteral("/MRU%1").arg(i), entries.value(i - 1));
    m_settings.sync();
}

} // namespace tqkit
