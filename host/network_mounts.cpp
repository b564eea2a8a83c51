#include "host/network_mounts.h"

#include <QList>

namespace {

bool IsNetworkFileSystem(const QByteArray& type)
{
    static const char* const kTypes[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "afs"};
    for (const char* t : kTypes)
        if (type == t)
            return true;
    return false;
}

// The table writes a blank, tab, line feed and backslash inside a field as "\" and three octal
// digits ("\040"), so that fields stay separated by blanks.
QString DecodeField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3'
            && field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return QString::fromUtf8(out);
}

// Server and share of a mount's source: "//server/share" for SMB, "server:/share" for NFS and
// sshfs (a bracketed IPv6 server keeps its colons). A source without a server (a 9p tag, "AFS")
// is the share, on its file system's type.
void SplitSource(const QString& source, const QString& type, NetworkMount& mount)
{
    if (source.startsWith(QLatin1String("//"))) {
        const int slash = source.indexOf(QLatin1Char('/'), 2);
        mount.server = source.mid(2, slash < 0 ? -1 : slash - 2);
        mount.share = slash < 0 ? QString() : source.mid(slash + 1);
        return;
    }
    const int close = source.startsWith(QLatin1Char('[')) ? source.indexOf(QLatin1Char(']')) : -1;
    const int colon = source.indexOf(QLatin1Char(':'), close < 0 ? 0 : close);
    if (colon > 0) {
        mount.server = source.left(colon);
        mount.share = source.mid(colon + 1);
        if (mount.share.size() > 1 && mount.share.startsWith(QLatin1Char('/')))
            mount.share.remove(0, 1);
        return;
    }
    mount.share = source;
    mount.server = type;
}

} // namespace

std::vector<NetworkMount> ParseNetworkMounts(const QByteArray& mountsText)
{
    std::vector<NetworkMount> mounts;
    for (const QByteArray& line : mountsText.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3 || !IsNetworkFileSystem(fields[2]))
            continue;
        NetworkMount mount;
        mount.mountPoint = DecodeField(fields[1]);
        if (!mount.mountPoint.startsWith(QLatin1Char('/')))
            continue;
        SplitSource(DecodeField(fields[0]), QString::fromLatin1(fields[2]), mount);
        mounts.push_back(mount);
    }
    return mounts;
}
