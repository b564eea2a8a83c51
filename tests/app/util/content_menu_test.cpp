/*
 * Checks how the content menu fills a menu after its fixed commands: nothing without a content
 * file, one waiting or not-available line until the content is loaded, then its entries. An entry
 * naming an ini section becomes a submenu whose items take command ids counted up from next.
 * Filling again replaces the earlier content.
 */
#include "app/util/command_ids.h"
#include "app/util/content_menu.h"

#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Flattens a menu to its item texts, with a separator as "-", so whole menus compare as one list.
QStringList Texts(const QMenu& menu)
{
    QStringList out;
    for (QAction* a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

TEST(ContentMenu, StatesAndEntries)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("content.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Content2 is a separator, and Content3 has no name, so its text falls back to its target; the
    // spaces around Markets' name and target are trimmed.
    f.write("[News]\nCount=3\nContent1=Markets , https://example.org/markets \nContent2=separator,\n"
            "Content3=,https://example.org/bare\n");
    f.close();

    QMenu menu;
    AddCommand(&menu, "Feedback", 33377);
    CContentMenu content;
    int next = 9510;
    content.Fill(&menu, next);
    EXPECT_EQ(Texts(menu), QStringList{"Feedback"});   // no content source

    content.SetContentFile(ini);
    content.Fill(&menu, next);
    EXPECT_EQ(Texts(menu), (QStringList{"Feedback", "-", "Loading Content, Please Wait..."}));
    content.SetNotAvailable(true);
    content.Fill(&menu, next);
    EXPECT_EQ(Texts(menu), (QStringList{"Feedback", "-", "Content Not Available"}));

    content.SetNotAvailable(false);
    content.SetLoaded(true);
    content.SetEntries({{"News", "News"}, {"Home", "https://example.org/"}});
    content.Fill(&menu, next);
    EXPECT_EQ(Texts(menu), (QStringList{"Feedback", "-", "News", "Home"}));
    // Ids counted from 9510: Markets takes 9510, the separator none, Content3 9511, and Home 9512;
    // an id never handed out gives an empty target.
    EXPECT_EQ(content.GetTarget(9510), "https://example.org/markets");
    EXPECT_EQ(content.GetTarget(9511), "https://example.org/bare");
    EXPECT_EQ(content.GetTarget(9512), "https://example.org/");
    EXPECT_EQ(content.GetTarget(1), "");
    QMenu* news = menu.actions()[2]->menu();
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(Texts(*news), (QStringList{"Markets", "-", "https://example.org/bare"}));
    content.Fill(&menu, next);   // a second opening rebuilds, it does not add
    EXPECT_EQ(Texts(menu), (QStringList{"Feedback", "-", "News", "Home"}));
    // Only one submenu is left as a child, so the rebuild removed the earlier News submenu.
    EXPECT_EQ(menu.findChildren<QMenu*>().size(), 1);
}

} // namespace
