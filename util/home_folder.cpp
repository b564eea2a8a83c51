#include "util/home_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString ProgramHomeFolder()
{
    const QString explicitHome = qEnvironmentVariable("TOLVANEQUOTE_HOME");
    if (!explicitHome.isEmpty())
        return QDir::cleanPath(QDir(explicitHome).absolutePath());
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))   // XDG: relative values are invalid
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data + QStringLiteral("/TolvaneQuote"));
}

QString ProgramHomePath(const QString& relative)
{
    return QDir::cleanPath(ProgramHomeFolder() + QLatin1Char('/') + relative);
}

bool EnsureProgramHomeFolder()
{
    return QDir().mkpath(ProgramHomeFolder());
}

bool IsInsideProgramHome(const QString& path)
{
    const QString home = ProgramHomeFolder() + QLatin1Char('/');
    const QString clean = QDir::cleanPath(QDir(ProgramHomeFolder()).absoluteFilePath(path));
    return clean.startsWith(home) && clean.size() > home.size();
}
