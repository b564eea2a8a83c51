#include "host/pubsub_names.h"

#include "host/remote_store.h"

namespace {
int LastSeparator(const QString& path)
{
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}
} // namespace

QString MakeKestrunPath(const QString& folder, const QString& name)
{
    QString path = QLatin1String(kKestrunPathPrefix) + folder;
    if (!folder.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + name;
}

QString GetRemoteDisplayName(const QString& path)
{
    const QString file = path.mid(LastSeparator(path) + 1);
    const int tilde = file.indexOf(QLatin1Char('~'));
    return tilde < 0 ? file : file.mid(tilde + 1);
}

QString GetRemoteOwner(const QString& path)
{
    const QString file = path.mid(LastSeparator(path) + 1);
    const int tilde = file.indexOf(QLatin1Char('~'));
    return (tilde < 0 ? file : file.left(tilde)).trimmed();
}

QString MakeRemoteFileName(const QString& owner, const QString& pathOrName)
{
    const QString display = GetRemoteDisplayName(pathOrName);
    return owner + QLatin1Char('~') + (display.isEmpty() ? pathOrName : display);
}

void SplitKestrunPath(const QString& path, QString* folder, QString* name)
{
    QString rest = path;
    if (rest.startsWith(QLatin1String(kKestrunPathPrefix), Qt::CaseInsensitive))
        rest = rest.mid(int(qstrlen(kKestrunPathPrefix)));
    const int sep = LastSeparator(rest);
    *folder = sep >= 0 ? rest.left(sep) : QString();
    *name = rest.mid(sep + 1);
}

bool IsValidPublishingName(const QString& name)
{
    // A name is published under its part after the last separator: that part must not be empty.
    const QString t = name.trimmed();
    return !t.contains(QLatin1Char('~')) && !t.contains(QLatin1Char('$'))
           && !t.mid(LastSeparator(t) + 1).trimmed().isEmpty();
}
