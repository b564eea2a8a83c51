#pragma once
// The explorer's pictures: one table for the folder tree and the file list, so that an item of
// one kind looks the same in both panes (the web-link folders' root and a web link, for one).

#include <QIcon>

enum class ExplorerPicture {
    Folder,           // a store or web-link folder; open while selected
    StoreRoot,        // "My Sharewell", the group, "Support", "Sharewell"
    LocalRoot,        // "Local Workspaces"
    LocalWorkspace,   // a workspace file of the local folder
    PublishedFile,    // a workspace published in a store folder
    MarkedFolder,     // a store folder whose server name begins with "$"
    WebLink,          // "Web Links" and each web link
    PublicLoading,    // "Sharewell (Loading)"
    Lessons,          // "Lessons"; another picture while selected
    LessonsLoading,   // "Lessons (Loading)"
};

QIcon ExplorerIcon(ExplorerPicture picture);
