#pragma once
// CFeedServerList: the servers of the feed library's settings file "DravixClient.ini" (in the
// program's home folder), as the log-on dialog offers them by name. Writing puts the chosen
// server first, so that the library connects to it.
//
// The server lines are read by the library's own rule (dravix::ReadServerList), so the program
// lists exactly the servers the library connects to. Everything else in the file
// (other keys, comments, lines the library reads itself) is kept as it stands when the list is
// written; the file is replaced only once the new text is complete.

#include "platform/dravix/dravix_client.h"

#include <QString>
#include <memory>
#include <string>
#include <vector>

// One server: host, port (text, as the file has it), the library's number (the chosen server is
// written with 1), two fields, and the display name (inside the parentheses; the host when none).
using CFeedServerEntry = dravix::ServerEntry;

class CFeedServerList {
public:
    // "<Default (Use DravixClient.ini)>": the item that stands for no particular server.
    static const QString& DefaultItemText();
    // "DravixClient.ini" of the program's home folder.
    static QString SettingsFilePath();

    void RemoveAll() { m_entries.clear(); }
    // Empties the list, then reads the "Server=" lines; a missing file gives an empty list.
    void Read(const QString& path = SettingsFilePath());
    // Rewrites the file with entry k first (number 1), the others after it in list order, in
    // place of the old server lines; nothing for k = -1 or k out of range. False when the file
    // could not be written (the old one stays).
    bool Write(int k, const QString& path = SettingsFilePath()) const;

    int GetSize() const { return int(m_entries.size()); }
    const CFeedServerEntry& At(int i) const { return m_entries[size_t(i)]; }
    QString GetDisplayName(int i) const;
    // First entry whose display name equals the text exactly, else whose host equals it, else -1.
    int Find(const QString& text) const;

    // One "Server=" line's value parsed the way Read does (exposed for the server switch).
    static CFeedServerEntry ParseServerValue(const std::string& value);

private:
    std::vector<CFeedServerEntry> m_entries;
};

// True when a server of the settings file (the library's rule) has exactly this display name.
// A missing or unreadable file knows no server.
bool IsKnownFeedServer(const QString& displayName,
                       const QString& path = CFeedServerList::SettingsFilePath());
