#include "framework/style_menu.h"

#include <QMenu>

#include "framework/app_command_ids.h"
#include "framework/base_doc.h"
#include "util/command_ids.h"
#include "util/recent_list.h"

void FillStyleMenu(QMenu* menu, const CBaseDoc& doc)
{
    menu->clear();
    AddCommand(menu, QStringLiteral("Load Style..."), AppCommandIds::ID_LOAD_STYLE);
    AddCommand(menu, QStringLiteral("Save Style..."), AppCommandIds::ID_SAVE_STYLE);
    AddCommand(menu, QStringLiteral("Set as Default Style"), AppCommandIds::ID_SET_DEFAULT_STYLE);
    AddCommand(menu, QStringLiteral("Load Default Style"), AppCommandIds::ID_LOAD_DEFAULT_STYLE);
    AppendRecentToMenu(menu, doc.RecentStyles());
}
