#pragma once
// The folder of the executable and the read-only things the build ships beside it. Inline, as
// the plug-ins run in the program and find them too but link none of its libraries.

#include <QCoreApplication>
#include <QDir>
#include <QString>

// The folder of the executable (shipped read-only files such as "Plugins").
inline QString ProgramExeFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

// The alert sounds shipped with the program: "Sounds" beside it. Every sound chooser, the
// program's and the plug-ins', starts here until the user has browsed elsewhere.
inline QString ShippedSoundsFolder() { return QDir(ProgramExeFolder()).filePath(QStringLiteral("Sounds")); }
