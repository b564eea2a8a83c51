#pragma once
// The network file systems mounted on this machine, as the directory picker lists them beside the
// local roots. Read from the kernel's mounts table ("/proc/self/mounts" format).

#include <QByteArray>
#include <QString>
#include <vector>

struct NetworkMount {
    QString share;        // "share" of "//server/share", "export" of "server:/export"
    QString server;
    QString mountPoint;   // where it is mounted: the folder the picker lists
};

// The network mounts of a mounts table's text, in its order. Lines of other file systems and
// lines that do not parse are left out.
std::vector<NetworkMount> ParseNetworkMounts(const QByteArray& mountsText);
