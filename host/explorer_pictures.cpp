#include "host/explorer_pictures.h"
#include "util/draw_helpers.h"

#include <QApplication>
#include <QStyle>

QIcon ExplorerIcon(ExplorerPicture picture)
{
    struct Row { ExplorerPicture picture; QStyle::StandardPixmap normal, selected; };
    static const Row rows[] = {
        {ExplorerPicture::Folder, QStyle::SP_DirClosedIcon, QStyle::SP_DirOpenIcon},
        {ExplorerPicture::StoreRoot, QStyle::SP_DriveNetIcon, QStyle::SP_DriveNetIcon},
        {ExplorerPicture::LocalRoot, QStyle::SP_ComputerIcon, QStyle::SP_ComputerIcon},
        {ExplorerPicture::LocalWorkspace, QStyle::SP_FileIcon, QStyle::SP_FileIcon},
        {ExplorerPicture::PublishedFile, QStyle::SP_DialogSaveButton, QStyle::SP_DialogSaveButton},
        {ExplorerPicture::MarkedFolder, QStyle::SP_DirLinkIcon, QStyle::SP_DirLinkIcon},
        {ExplorerPicture::WebLink, QStyle::SP_FileLinkIcon, QStyle::SP_FileLinkIcon},
        {ExplorerPicture::PublicLoading, QStyle::SP_BrowserReload, QStyle::SP_BrowserReload},
        {ExplorerPicture::Lessons, QStyle::SP_FileDialogDetailedView, QStyle::SP_FileDialogContentsView},
        {ExplorerPicture::LessonsLoading, QStyle::SP_FileDialogInfoView, QStyle::SP_FileDialogInfoView},
    };
    for (const Row& row : rows) {
        if (row.picture != picture)
            continue;
        // The selected picture is given, not derived, so a picture looks the same selected or not
        // unless the table says otherwise.
        QIcon icon;
        for (int size : {16, 32}) {
            icon.addPixmap(StandardIcon(row.normal).pixmap(size, size), QIcon::Normal);
            icon.addPixmap(StandardIcon(row.selected).pixmap(size, size), QIcon::Selected);
        }
        return icon;
    }
    return {};
}
