#pragma once
// A test program's offscreen screen of a set size: the offscreen platform reads its screens from
// a file named before the application starts, so a test program calls this from a static
// initialiser. The file goes when the program ends.

#include <QDir>
#include <QFile>
#include <QString>
#include <cstdlib>
#include <unistd.h>

inline bool UseOffscreenScreen(int width, int height)
{
    static const QString path = QDir::temp().filePath(QStringLiteral("tq-screen-%1.json").arg(getpid()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral(R"({"screens": [{"name": "Screen", "x": 0, "y": 0, "width": %1, "height": %2,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(width)
                   .arg(height)
                   .toUtf8());
    file.close();
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).toLocal8Bit().constData(), 1);
    std::atexit([] { QFile::remove(path); });
    return true;
}
