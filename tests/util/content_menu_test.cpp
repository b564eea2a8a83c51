/*
 * Tests of the content menu built from an index file. ReadContentIndexSection reads a section's
 * entries, and Count only bounds them. CContentMenu's Fill rebuilds a menu after its anchor
 * command: a separator, then either a status line or the entries. It hands out ids from a running
 * counter. GetTarget maps those ids back to addresses. Each test writes the file into a temporary
 * folder, points a CContentMenu at it, sets its state or calls LoadIndex, and only then calls
 * Fill.
 */
#include "util/command_ids.h"
#include "util/content_menu.h"

#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A separator reads "-", so a test compares a whole menu's layout as one list.
QStringList Texts(const QMenu& menu)
{
    QStringList out;
    for (QAction* a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// The index comes from the remote store: what it claims to hold is no reason to look for it.
TEST(ContentMenu, TheIndexIsReadForWhatItHoldsNotForWhatItsCountClaims)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("SqContent.ini");
    // The expected values show that Count only caps the entries. Count=1 keeps "a" of a and b. A
    // huge Count still yields only the entries present, ordered by number (Content1 before
    // Content3), and Content07 is not one of them. A negative or missing Count yields nothing.
    const struct { QByteArray file; std::vector<QString> values; } cases[] = {
        {"[Content]\nCount=2000000000\n", {}},
        {"[Content]\nCount=2147483647\nContent3=c\nContent1=a\nContent07=x\n", {"a", "c"}},
        {"[Content]\nCount=1\nContent1=a\nContent2=b\n", {"a"}},
        {"[Content]\nCount=-5\nContent1=a\n", {}},
        {"[Content]\nContent1=a\n", {}},
    };
    for (const auto& c : cases) {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.file);
        f.close();
        EXPECT_EQ(ReadContentIndexSection(ini, QStringLiteral("Content")), c.values) << c.file.toStdString();
    }
    // The menu built from such an index opens at once.
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The submenu claims two billion entries but holds one; the test only completes if Fill reads
    // what is there.
    f.write("[Content]\nCount=1\nContent1=News,News\n[News]\nCount=2000000000\nContent1=A,a\n");
    f.close();
    CContentMenu content;
    content.SetContentFile(ini);
    content.LoadIndex();
    QMenu menu;
    AddCommand(&menu, "Feedback", 33377);
    int next = 9510;
    content.Fill(&menu, next);
    EXPECT_EQ(Texts(menu), (QStringList{"Feedback", "-", "News"}));
}

TEST(ContentMenu, StatesAndEntries)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("content.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[News]\nCount=3\nContent1=Markets , https://example.org/markets \nContent2=separator,\n"
            "Content3=,https://example.org/bare\n");
    f.close();

    QMenu menu;
    AddCommand(&menu, "Feedback", 33377);
    CContentMenu content;
    // next is the first id Fill hands out. Markets takes 9510, the separator takes none, the bare
    // address takes 9511 and Home takes 9512.
    int next = 9510;
    content.Fill(&menu, next);
    // With no content file set, Fill adds nothing after the anchor, not even a separator.
    EXPECT_EQ(Texts(menu), QStringList{"Feedback"});   // no content source

    content.SetContentFile(ini);
    content.Fill(&menu, next);
    EXPECT_EQ(Texts(menu), (QStringList{"Feedback", "-", "Loading Content, Please Wait..."}));
    // Not-available replaces the loading line, even though the file is still set.
    content.SetNotAvailable(true);
    content.Fill(&menu, next);
    EXPECT_EQ(Texts(menu), (QStringList{"Feedback", "-", "Content Not Available"}));

    content.SetNotAvailable(false);
    content.SetLoaded(true);
    // An entry whose target equals its name opens that section of the file as a submenu; other
    // entries act directly.
    content.SetEntries({{"News", "News"}, {"Home", "https://example.org/"}});
    content.Fill(&menu, next);
    EXPECT_EQ(Texts(menu), (QStringList{"Feedback", "-", "News", "Home"}));
    EXPECT_EQ(content.GetTarget(9510), "https://example.org/markets");
    EXPECT_EQ(content.GetTarget(9511), "https://example.org/bare");
    EXPECT_EQ(content.GetTarget(9512), "https://example.org/");
    EXPECT_EQ(content.GetTarget(1), "");
    QMenu* news = menu.actions()[2]->menu();
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(Texts(*news), (QStringList{"Markets", "-", "https://example.org/bare"}));
    content.Fill(&menu, next);   // a second opening rebuilds, it does not add
    EXPECT_EQ(Texts(menu), (QStringList{"Feedback", "-", "News", "Home"}));
    // Only one submenu survives the second Fill, so the earlier one was removed, not kept beside
    // it.
    EXPECT_EQ(menu.findChildren<QMenu*>().size(), 1);
}

// The frame routes the content items' ids up to the last one: an index of more items than
// that shows the items that can act, never one with an id of another command.
TEST(ContentMenu, ItemsPastTheLastIdAreNotShown)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("SqContent.ini");
    QByteArray file = "[Content]\nCount=3\nContent1=Lessons,Lessons\nContent2=Home,https://example.org/\n"
                      "Content3=More,More\n[More]\nCount=1\nContent1=Lesson 311,https://example.org/311\n"
                      "[Lessons]\nCount=310\n";
    for (int i = 1; i <= 310; ++i)
        file += "Content" + QByteArray::number(i) + "=Lesson " + QByteArray::number(i) + ",https://example.org/" +
                QByteArray::number(i) + "\n";
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    CContentMenu content;
    content.SetContentFile(ini);
    content.LoadIndex();
    QMenu menu;
    AddCommand(&menu, "Feedback", CContentMenu::kAnchorCommand);
    int next = CContentMenu::kStatusCommand + 1;
    content.Fill(&menu, next);
    // No id left for "Home", nor for anything in "More".
    EXPECT_EQ(Texts(menu), (QStringList{"Feedback", "-", "Lessons"}));
    QMenu* lessons = menu.actions()[2]->menu();
    ASSERT_NE(lessons, nullptr);
    // Each id from kStatusCommand + 1 to kLastCommand goes to one lesson. The 310 lessons use them
    // all before Home or More is reached, so those two are left out.
    const int fit = CContentMenu::kLastCommand - CContentMenu::kStatusCommand;
    ASSERT_EQ(lessons->actions().size(), fit);
    for (int i = 0; i < fit; ++i) {
        EXPECT_EQ(lessons->actions()[i]->text(), QStringLiteral("Lesson %1").arg(i + 1));
        EXPECT_EQ(CommandIdOf(lessons->actions()[i]), CContentMenu::kStatusCommand + 1 + i);
    }
    EXPECT_EQ(content.GetTarget(CContentMenu::kLastCommand), QStringLiteral("https://example.org/%1").arg(fit));
    // One past the last id gives no target.
    EXPECT_EQ(content.GetTarget(CContentMenu::kLastCommand + 1), "");
}

} // namespace
