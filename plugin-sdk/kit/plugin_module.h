#pragma once
// A plug-in library's module object: its application name and company word, and its own
// settings file under the program's home folder (never the program's profile). One static
// instance per library.

#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>

namespace tqkit {

class PluginModule {
public:
    PluginModule(const char* fileName, const char* applicationName, const char* companyWord);
    const QString& ApplicationName() const { return m_applicationName; }
    const QString& CompanyWord() const { return m_companyWord; }
    // The module's settings ("<fileName>.ini" in the home folder, a private profile file:
    // private_profile_settings.h), made on first use and read again from the file at each call.
    QSettings& Settings();

private:
    QString m_fileName, m_applicationName, m_companyWord;
    std::unique_ptr<QSettings> m_settings;
};

// A recent-files list in a settings section, keys "MRU1" .. "MRU<size>", newest first.
class RecentList {
public:
    RecentList(QSettings& settings, QString section, int size)
        : m_settings(settings), m_section(std::move(section)), m_size(size) {}
    QStringList Entries() const;
    // An empty text is ignored; an entry equal (any case) moves to the top, never twice.
    void Add(const QString& text);
    // The entries as they would stand after adding each text in turn; nothing is written, so a
    // dialog can show its choices and keep them only when it ends with OK.
    QStringList EntriesAfter(const QStringList& added) const;

private:
    QSettings& m_settings;
    QString m_section;
    int m_size;
};

} // namespace tqkit
