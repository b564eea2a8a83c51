#include "app/feed_server_list.h"

#include "util/home_folder.h"
#include "util/text_format.h"
#include "util/text_record.h"

#include <QFile>
#include <QSaveFile>
#include <cctype>
#include <cstddef>
#include <cstdlib>

namespace {

// Splits a line at its first '='; false when it has none.
bool SplitKey(const std::string& line, std::string* key, std::string* value)
{
    const auto eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    *key = line.substr(0, eq);
    *value = line.substr(eq + 1);
    return true;
}

// The lines the write gives back, through the record reader: a long line comes back whole.
std::vector<std::string> ReadLines(const QString& path, bool* opened)
{
    std::vector<std::string> lines;
    QFile f(path);
    *opened = f.open(QIODevice::ReadOnly);
    if (!*opened)
        return lines;
    std::string line;
    while (TryReadRecordLine(f, line))
        lines.push_back(line);
    return lines;
}

// A server line the list holds: the library names no server by a line without a host, so such a
// line stays in the file as the user wrote it, like any other line the list does not hold.
bool IsListServerLine(const std::string& line)
{
    std::string value;
    return dravix::IsServerLine(line, &value) && !dravix::ParseServerValue(value).host.empty();
}

std::string ServerLine(const CFeedServerEntry& e, unsigned long number)
{
    return StringPrintf("Server=%s:%s %lu %s %s (%s)", e.host.c_str(), e.port.c_str(), number,
                        e.fieldA.c_str(), e.fieldB.c_str(), e.displayName.c_str());
}

} // namespace

const QString& CFeedServerList::DefaultItemText()
{
    static const QString text = QStringLiteral("<Default (Use DravixClient.ini)>");
    return text;
}

QString CFeedServerList::SettingsFilePath()
{
    return ProgramHomePath(QStringLiteral("DravixClient.ini"));
}

CFeedServerEntry CFeedServerList::ParseServerValue(const std::string& value)
{
    return dravix::ParseServerValue(value);
}

void CFeedServerList::Read(const QString& path)
{
    m_entries = dravix::ReadServerList(path.toLocal8Bit().toStdString());
}

bool CFeedServerList::Write(int k, const QString& path) const
{
    if (k < 0 || k >= GetSize())
        return false;
    bool opened = false;
    const std::vector<std::string> old = ReadLines(path, &opened);

    std::vector<std::string> servers;
    servers.push_back(ServerLine(m_entries[size_t(k)], 1));
    for (int i = 0; i < GetSize(); ++i)
        if (i != k)
            servers.push_back(ServerLine(m_entries[size_t(i)], m_entries[size_t(i)].number));

    // The two settings the library expects first are written as a pair, AutoUpdateServerList
    // then User, where the first of them or of the server lines stood (at the top when none
    // did); the server lines go where the first one stood, after the pair. Every other line
    // stays where it was.
    const std::vector<std::string> settings = {"AutoUpdateServerList=true", "User="};
    std::vector<std::string> out;
    bool settingsPlaced = false, serversPlaced = false;
    size_t afterSettings = 0;
    for (const std::string& line : old) {
        std::string key, value;
        const bool isSetting = SplitKey(line, &key, &value) && (key == "AutoUpdateServerList" || key == "User");
        const bool isServer = !isSetting && IsListServerLine(line);
        if (!isSetting && !isServer) {
            out.push_back(line);
            continue;
        }
        if (!settingsPlaced) {
            out.insert(out.end(), settings.begin(), settings.end());
            afterSettings = out.size();
        }
        settingsPlaced = true;
        if (isServer && !serversPlaced) {
            out.insert(out.end(), servers.begin(), servers.end());
            serversPlaced = true;
        }
    }
    if (!settingsPlaced) {
        std::vector<std::string> head = settings;
        head.insert(head.end(), servers.begin(), servers.end());
        out.insert(out.begin(), head.begin(), head.end());
    } else if (!serversPlaced) {
        out.insert(out.begin() + std::ptrdiff_t(afterSettings), servers.begin(), servers.end());
    }

    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    for (const std::string& line : out) {
        f.write(line.data(), qint64(line.size()));
        f.write("\n", 1);
    }
    return f.commit();
}

QString CFeedServerList::GetDisplayName(int i) const
{
    if (i < 0 || i >= GetSize())
        return {};
    return QString::fromStdString(m_entries[size_t(i)].displayName);
}

int CFeedServerList::Find(const QString& text) const
{
    const std::string t = text.toStdString();
    for (int i = 0; i < GetSize(); ++i)
        if (m_entries[size_t(i)].displayName == t)
            return i;
    for (int i = 0; i < GetSize(); ++i)
        if (m_entries[size_t(i)].host == t)
            return i;
    return -1;
}

bool IsKnownFeedServer(const QString& displayName, const QString& path)
{
    const std::string name = displayName.toStdString();
    if (name.empty())
        return false;
    for (const CFeedServerEntry& e : dravix::ReadServerList(path.toLocal8Bit().toStdString()))
        if (e.displayName == name)
            return true;
    return false;
}
