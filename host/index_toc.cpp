#include "host/index_toc.h"

#include "host/pubsub_names.h"
#include "host/remote_store.h"
#include "util/record_line_report.h"
#include "util/text_record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

CIndexToc::RemoteFetch& Fetch()
{
    static CIndexToc::RemoteFetch fetch = [](const QString& folder, const QString& name, const QString& local) {
        return bool(RemoteGetFile(folder, name, local));
    };
    return fetch;
}

} // namespace

bool SameIndexTocName(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    if (x.size() != y.size())
        return false;
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (qsizetype i = 0; i < x.size(); ++i)
        if (fold(x[i]) != fold(y[i]))
            return false;
    return true;
}

CIndexToc::FileStamp CIndexToc::StampOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return {true, info.size(), info.lastModified()};
}

bool IsIndexTocFileName(const QString& name)
{
    return IsBareRemoteName(name) && !name.contains(QLatin1Char(','));
}

void CIndexToc::SetRemoteFetch(RemoteFetch fetch) { Fetch() = std::move(fetch); }

void CIndexToc::Load(const QString& path)
{
    const int sep = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString folder = sep >= 0 ? path.left(sep) : QString();
    // A table file made, changed or removed beside a workspace of the folder is read again.
    if (!m_folder.isEmpty() && SameIndexTocName(folder, m_folder)
        && (m_localFile.isEmpty() || StampOf(m_localFile) == m_localStamp))
        return;
    m_folder = folder;
    m_items.clear();
    m_localFile.clear();
    m_localStamp = {};
    if (folder.startsWith(QLatin1String("KESTRUN:"), Qt::CaseInsensitive)) {
        // A private temporary copy, gone with its folder.
        QTemporaryDir temp;
        if (!temp.isValid())
            return;
        const QString local = temp.filePath(QStringLiteral("Index.TOC"));
        const QString remoteName = MakeRemoteFileName(GetRemoteOwner(path), QStringLiteral("Index.TOC"));
        if (Fetch() && Fetch()(folder.mid(8), remoteName, local))
            ReadFile(local);
        return;
    }
    QString file = folder;
    if (!file.isEmpty() && !file.endsWith(QLatin1Char('\\')) && !file.endsWith(QLatin1Char('/')))
        file += QLatin1Char('/');
    m_localFile = file + QStringLiteral("Index.TOC");
    // Taken before the read: a change while it reads is seen at the next Load.
    m_localStamp = StampOf(m_localFile);
    ReadFile(m_localFile);
}

void CIndexToc::ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const CRecordLineErrorTeller teller(file);
    std::string line;
    if (!TryReadRecordLine(file, line) || line != "[IndexTOC]")
        return;
    TryReadRecordLine(file, line);   // the version, whatever it says
    while (TryReadRecordLine(file, line) && !line.empty()) {
        if (line.rfind("Item=", 0) != 0)
            continue;
        const QString value = QString::fromStdString(line.substr(5));
        const int comma = value.indexOf(QLatin1Char(','));
        const QString name = comma < 0 ? value : value.left(comma);
        if (!IsIndexTocFileName(name))
            continue;
        m_items.push_back({name, comma < 0 ? QString() : value.mid(comma + 1)});
    }
}

bool CIndexToc::WriteFile(const QString& path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    WriteRecordLine(file, "[IndexTOC]\n");
    WriteRecordLine(file, "Version=1.0\n");
    for (const CIndexTocItem& item : m_items)
        WriteRecordLine(file, "Item=%s,%s\n", item.file, item.description);
    return file.commit();
}

void CIndexToc::Reset()
{
    m_items.clear();
    m_folder.clear();
    m_localFile.clear();
    m_localStamp = {};
}

int CIndexToc::Find(const QString& name) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (SameIndexTocName(m_items[i].file, name))
            return int(i);
    return -1;
}

bool CIndexToc::IsFirst(const QString& name) const
{
    return !m_items.empty() && SameIndexTocName(m_items.front().file, name);
}

bool CIndexToc::IsLast(const QString& name) const
{
    return !m_items.empty() && SameIndexTocName(m_items.back().file, name);
}

bool CIndexToc::HasPrevious(const QString& name) const
{
    return !m_items.empty() && Find(name) != 0;
}

bool CIndexToc::HasNext(const QString& name) const
{
    return !m_items.empty() && Find(name) != int(m_items.size()) - 1;
}

QString CIndexToc::GetFirst() const { return m_items.empty() ? QString() : m_items.front().file; }
QString CIndexToc::GetLast() const { return m_items.empty() ? QString() : m_items.back().file; }

QString CIndexToc::GetPrevious(const QString& name) const
{
    const int i = Find(name);
    return i < 0 ? QString() : m_items[size_t(std::max(i - 1, 0))].file;
}

QString CIndexToc::GetNext(const QString& name) const
{
    const int i = Find(name);
    return i < 0 ? QString() : m_items[size_t(std::min(i + 1, int(m_items.size()) - 1))].file;
}

bool IsIndexTocFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    std::string line;
    return TryReadRecordLine(file, line) && line == "[IndexTOC]";
}

CIndexToc& AppIndexToc()
{
    static CIndexToc toc;
    return toc;
}
