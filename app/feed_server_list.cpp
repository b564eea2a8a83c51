#include "app/feed_server_list.h"

#include "util/home_folder.h"
#include "util/text_format.h"

#include <QFile>
#include <QSaveFile>
#include <cctype>
#include <cstdlib>

namespace {

constexpr int kMaxLine = 1024;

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

std::vector<std::string> ReadLines(const QString& path, bool* opened)
{
    std::vector<std::string> lines;
    QFile f(path);
    *opened = f.open(QIODevice::ReadOnly | QIODevice::Text);
    if (!*opened)
        return lines;
    while (!f.atEnd()) {
        QByteArray line = f.readLine(kMaxLine);
        while (!line.isEmpty() && (line.endsWith('\n') || line.endsWith('\r')))
            line.chop(1);
        lines.emplace_back(line.constData(), size_t(line.size()));
    }
    return lines;
}

bool IsListServerLine(const std::string& line)
{
    return dravix::IsServerLine(line);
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

    // The two settings the library expects first keep their designed values; the server lines
    // go where the first one stood (after the settings when there was none); every other line
    // stays where it was.
    std::vector<std::string> out;
    bool haveAuto = false, haveUser = false, serversPlaced = false;
    for (const std::string& line : old) {
        std::string key, value;
        const bool keyed = SplitKey(line, &key, &value);
        if (keyed && key == "AutoUpdateServerList") {
            if (!haveAuto)
                out.push_back("AutoUpdateServerList=true");
            haveAuto = true;
        } else if (keyed && key == "User") {
            if (!haveUser)
                out.push_back("User=");
            haveUser = true;
        } else if (IsListServerLine(line)) {
            if (!serversPlaced)
                out.insert(out.end(), servers.begin(), servers.end());
            serversPlaced = true;
        } else {
            out.push_back(line);
        }
    }
    std::vector<std::string> head;
    if (!haveAuto)
        head.push_back("AutoUpdateServerList=true");
    if (!haveUser)
        head.push_back("User=");
    if (!serversPlaced)
        head.insert(head.end(), servers.begin(), servers.end());
    out.insert(out.begin(), head.begin(), head.end());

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
