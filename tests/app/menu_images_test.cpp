// The plug-in items (File > New's display windows, the Chart menu's studies, a sheet's column
// plug-ins) show the plug-in picture and the web links the web-link picture, in the real menus;
// no other item shows either.
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

#include "app/app_commands.h"
#include "host/web_link_list.h"
#include "main_frame_test.h"
#include "pictures/button_pictures.h"
#include "sheets/field_catalogue.h"
#include "sheets/grid/grid_column_plugin.h"
#include "stand_in_doc.h"
#include "util/command_ids.h"

static ::testing::Environment* const g_standIns = ::testing::AddGlobalTestEnvironment(new StandInDocuments);

namespace {

// Icons have no value equality, so two are compared by rendering each at 16 by 16 and comparing
// the pixels.
QImage Picture(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }

// Opens the menu and every pop-up in it as the user would, and lists every item in it.
void OpenAll(QMenu* menu, QList<QAction*>* items)
{
    // Menus that fill themselves on show are filled before their actions are read; pop-up holders
    // and separators are not listed, only the leaves.
    emit menu->aboutToShow();
    for (QAction* a : menu->actions()) {
        if (a->menu())
            OpenAll(a->menu(), items);
        else if (!a->isSeparator())
            items->append(a);
    }
}

// An item without a command id falls back to the number in its data; one with neither gives 0,
// which gets no picture.
int IdOf(const QAction* a) { return CommandIdOf(a) ? CommandIdOf(a) : a->data().toInt(); }

// 411 for the plug-in items, 412 for the web links, none for the rest.
int ExpectedPicture(int id)
{
    // Traced with the test's data: the study at 9001 and the display windows at 9400 and 9401 get
    // the plug-in picture, the web link at 8780 the web-link one.
    if ((id >= 9001 && id <= 9101) || (id >= 9200 && id <= 9300) || (id >= 9400 && id <= 9499))
        return kBitmapPluginItem;
    return id >= 8780 && id <= 8999 ? kBitmapWebLinkItem : 0;
}

void ExpectPictures(const QList<QAction*>& items)
{
    for (const QAction* a : items) {
        const int id = IdOf(a);
        // Every other item must have no icon at all, so a picture leaking onto an unrelated item
        // fails too.
        if (const int picture = ExpectedPicture(id))
            EXPECT_EQ(Picture(a->icon()), Picture(ButtonPictureIcon(ImageButtonBitmap(picture))))
                << id << " " << a->text().toStdString();
        else
            EXPECT_TRUE(a->icon().isNull()) << id << " " << a->text().toStdString();
    }
}

class MenuImagesTest : public MainFrameTest {
protected:
    // Runs before the frame is made, so these services are in place when it builds its menus.
    void BeforeFrame() override
    {
        AppCommandServices& services = CAppCommands::Services();
        services.displayPlugins = [] {
            return QList<AppCommandServices::DisplayPlugin>{{"/p/a.so", 9400, "Tolvane Add-In: Board"},
                                                            {"/p/b.so", 9401, "Tolvane Add-In: Room"}};
        };
        services.chartStudyPlugins = [] {
            return QList<AppCommandServices::DisplayPlugin>{{"/p/s.so", 9001, "Study A"}};
        };
        auto link = std::make_unique<CWebLinkEntry>();
        link->title = QStringLiteral("Exchange");
        link->address = QStringLiteral("http://example.org/");
        CWebLinkList::Instance().links.push_back(std::move(link));
        services.fillWebLinkMenu = [](QMenu* popup) { CWebLinkList::Instance().FillMenu(popup); };
        services.hasWebLinks = [] { return true; };
    }
    void TearDown() override
    {
        // The frame goes first; then the services and web links are emptied so the next test
        // starts without them.
        MainFrameTest::TearDown();
        CAppCommands::Services() = AppCommandServices();
        CWebLinkList::Instance().links.clear();
    }
};

TEST_F(MenuImagesTest, PluginAndWebLinkItemsOfTheFramesMenusShowTheirPictures)
{
    QList<QAction*> items;
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu())
            OpenAll(top->menu(), &items);
    QList<int> ids;
    for (const QAction* a : items)
        ids << IdOf(a);
    // Each id must actually appear, or an empty menu would pass the picture check with nothing to
    // check.
    for (int id : {9400, 9401, 9001, 8780})
        EXPECT_TRUE(ids.contains(id)) << id;
    ExpectPictures(items);
}

TEST(MenuImages, ASheetsColumnPluginItemsShowThePluginPicture)
{
    GridPluginServices services;
    services.enabledPlugins = [] {
        return std::vector<GridPluginListing>{{QUuid::createUuid(), "Column A"}, {QUuid::createUuid(), "Column B"}};
    };
    SetGridPluginServices(services);
    QMenu menu;
    BuildPluginColumnMenu(menu.addMenu(QStringLiteral("Plugins")));
    QList<QAction*> items;
    OpenAll(&menu, &items);
    ASSERT_EQ(items.size(), 2);
    // The second enabled listing is expected at 9201, inside the plug-in range.
    EXPECT_EQ(IdOf(items[1]), 9201);
    ExpectPictures(items);
    SetGridPluginServices({});
}

} // namespace
