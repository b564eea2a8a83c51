#include "framework/file_prompt.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include "framework/doc_template.h"
#include "util/profile_widgets.h"
#include "util/app_preferences.h"
#include "util/profile.h"

QString TemplateFileFilter(const CDocTemplate* t, QString* defaultSuffix)
{
    QStringList filters;
    QString suffix;
    auto add = [&](const DocTemplateInfo& info) {
        if (!*info.filterName || !*info.extension)
            return;
        filters << QString::fromLatin1(info.filterName);
        if (suffix.isEmpty())
            suffix = QString::fromLatin1(info.extension).mid(1);
    };
    if (t) {
        add(t->Info());
    } else if (CDocManager* manager = GetDocManager()) {
        for (const auto& each : manager->Templates())
            add(each->Info());
    }
    filters << QStringLiteral("All Files (*)");
    if (defaultSuffix)
        *defaultSuffix = suffix;
    return filters.join(QStringLiteral(";;"));
}

bool DoPromptFileName(QString& fileName, const QString& title, bool open, const CDocTemplate* t,
                      QWidget* parent)
{
    QString suffix;
    const QString filter = TemplateFileFilter(t, &suffix);
    QString folder = GetRememberedFolder(QStringLiteral("App"));
    if (folder.isEmpty())
        folder = g_AppPreferences.UserDir;
    QString chosen;
    if (open) {
        QFileDialog dialog(parent, title, folder, filter);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(suffix);
        if (!fileName.isEmpty())
            dialog.selectFile(fileName);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first();
    } else {
        chosen = GetSaveFileName(parent, title, fileName.isEmpty() ? folder : QDir(folder).filePath(fileName), filter);
    }
    if (chosen.isEmpty())
        return false;
    fileName = chosen;
    SetRememberedFolder(QStringLiteral("App"), QFileInfo(fileName).absolutePath());
    return true;
}
