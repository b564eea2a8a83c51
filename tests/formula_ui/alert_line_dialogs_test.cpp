/*
 * Tests the line-alert dialog, the mapping from line kind to image, the alert link dialog, and the
 * browse button that puts a sound first in its recent list. The line-alert tests share
 * CAlertProfileList::Instance() and the "AlertOnLine" profile section with the defaults each
 * accept writes. The link dialog works against FakeLinks, a vector of name and sound pairs
 * numbered from 1 that counts redraws. Each dialog is set up through its members before
 * InitDialog, and its controls are then found by id.
 */
#include "tests/formula_ui/dialog_driver.h"

#include <QCheckBox>
#include <functional>
#include <memory>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QLineEdit>

#include "util/color_button.h"
#include "util/profile.h"
#include "util/recent_list.h"
#include "formula_ui/alert_link_dlg.h"
#include "formula_ui/alert_on_line_dlg.h"

namespace {

class AlertOnLineTest : public FormulaDialogTest {
protected:
    void SetUp() override
    {
        FormulaDialogTest::SetUp();
        // Clears saved colours and direction so that a saved default from another test cannot pick
        // a row here.
        for (const char* key : {"FG", "BG", "Direction"})
            RemoveProfileEntry(QStringLiteral("AlertOnLine"), QString::fromLatin1(key));
    }
};

TEST_F(AlertOnLineTest, OkNeedsSymbolAndDirectionAndRemembersTheDefaults)
{
    struct Case {
        const char* symbol;
        int directionRow;
        // Null means the dialog is accepted.
        const char* box;
    } cases[] = {
        {"", 0, "You must provide a symbol."},
        {"IBM,D", -1, "You must select a direction for the alert."},
        {"IBM,D", 1, nullptr},
    };
    for (const Case& c : cases) {
        MessageBoxRecorder local;
        CAddAlertOnLineDlg dialog(nullptr);
        dialog.m_symbol = QString::fromLatin1(c.symbol);
        // The colour given here is saved on accept and read back by the saved-defaults dialog at
        // the end.
        dialog.m_fgColor = 0x0000FF;
        dialog.InitDialog();
        // Row -1 leaves no direction; row 1 is stored as direction 2.
        Ctl<QComboBox>(&dialog, 1067)->setCurrentIndex(c.directionRow);
        Ctl<QCheckBox>(&dialog, 1474)->setChecked(true);
        dialog.accept();
        if (c.box) {
            EXPECT_EQ(BoxTexts(local), QStringList(QString::fromLatin1(c.box)));
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
            continue;
        }
        EXPECT_TRUE(local.boxes.empty());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.m_direction, 2);
        EXPECT_TRUE(dialog.m_autoReset);
        EXPECT_EQ(GetProfileInt(QStringLiteral("AlertOnLine"), QStringLiteral("Direction"), 0), 2);
    }
    // The saved defaults come back when asked for.
    CAddAlertOnLineDlg next(nullptr);
    next.m_symbol = QStringLiteral("IBM,D");
    // Asks the dialog to take direction and colour from what the accepted case wrote.
    next.m_useSavedDefaults = true;
    next.InitDialog();
    EXPECT_EQ(Ctl<QComboBox>(&next, 1067)->currentData().toInt(), 2);
    EXPECT_EQ(Ctl<CColorButton>(&next, 1537)->Color(), 0x0000FFu);
}

TEST_F(AlertOnLineTest, ProfilesKeepOnlyWhatALineAlertHas)
{
    // A profile holding field-alert parts too; the line dialog loads only what it shows, and a
    // save from it stores no field or formula.
    CAlertProfile full;
    full.m_description = "Full";
    full.m_field = "Last";
    full.m_formula = "Last > 1";
    full.m_custom = 1;
    full.m_direction = 2;
    full.m_foreColor = 0x445566;
    full.m_autoReset = 1;
    full.m_sound = "/s/alarm.wav";
    CAlertProfileList::Instance().SetProfile("Full", full);

    CAddAlertOnLineDlg dialog(nullptr);
    dialog.m_symbol = QStringLiteral("IBM,D");
    dialog.InitDialog();
    Click(&dialog, 1258);   // no description
    EXPECT_EQ(BoxTexts(boxes), QStringList(QStringLiteral("You must provide a description")));

    auto* descriptions = Ctl<QComboBox>(&dialog, 1335);
    descriptions->setCurrentIndex(RowOf(descriptions, QStringLiteral("Full")));
    Click(&dialog, 1259);
    EXPECT_EQ(Ctl<CColorButton>(&dialog, 1537)->Color(), 0x445566u);
    EXPECT_TRUE(Ctl<QCheckBox>(&dialog, 1474)->isChecked());
    // The chooser shows the sound by its name; the path is what the alert keeps.
    EXPECT_EQ(Ctl<QComboBox>(&dialog, 1194)->currentText(), QStringLiteral("alarm"));
    EXPECT_EQ(ChosenSoundPath(Ctl<QComboBox>(&dialog, 1194)), QStringLiteral("/s/alarm.wav"));
    EXPECT_EQ(Ctl<QComboBox>(&dialog, 1067)->currentData().toInt(), 2);

    descriptions->setEditText(QStringLiteral("Mine"));
    Click(&dialog, 1258);
    const CAlertProfile* saved = CAlertProfileList::Instance().FindProfile("Mine");
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(saved->m_field.empty());
    EXPECT_TRUE(saved->m_formula.empty());
    EXPECT_EQ(saved->m_direction, 2);
    EXPECT_GE(RowOf(descriptions, QStringLiteral("Mine")), 0);

    // Delete matches the description in any case and removes the row from the combo as well.
    descriptions->setEditText(QStringLiteral("mine"));
    Click(&dialog, 1026);
    EXPECT_EQ(CAlertProfileList::Instance().FindProfile("Mine"), nullptr);
    EXPECT_LT(RowOf(descriptions, QStringLiteral("Mine")), 0);
}

TEST(LineKindImageTest, KindsMapToTheirImages)
{
    // Kinds 0, 1 and 8 all map to image 0, and kinds 6 and 7 map to 6 and 5.
    const int images[] = {0, 0, 1, 2, 3, 4, 6, 5, 0};   // kinds 0..8
    for (int kind = 0; kind < 9; ++kind)
        EXPECT_EQ(LineKindImage(kind), images[kind]) << kind;
}

class FakeLinks : public CAlertLinkTarget {
public:
    // Links are numbered from 1; any n outside 1..size returns false and leaves name and wave
    // unchanged.
    bool GetVisibleLink(int n, QString* name, QString* wave) override
    {
        if (n < 1 || n > int(links.size()))
            return false;
        *name = links[size_t(n - 1)].first;
        *wave = links[size_t(n - 1)].second;
        return true;
    }
    // Takes n as GetVisibleLink does, from 1, and overwrites that slot.
    void SetVisibleLink(int n, const QString& name, const QString& wave) override { links[size_t(n - 1)] = {name, wave}; }
    void AppendLink(const QString& name, const QString& wave) override { links.push_back({name, wave}); }
    void Redraw() override { ++redraws; }
    std::vector<std::pair<QString, QString>> links;
    // Counted so a test can check that each accepted dialog asks for one redraw.
    int redraws = 0;
};

TEST_F(FormulaDialogTest, AlertLinkAddsOrEditsAndRemembersTheSound)
{
    FakeLinks grid;
    grid.links = {{QStringLiteral("Breakouts"), QStringLiteral("/s/a.wav")}};
    {
        // Number 1 names the existing link, so the dialog opens filled with its name and sound.
        CAlertLinkDlg dialog(nullptr, &grid, 1);
        dialog.InitDialog();
        EXPECT_EQ(Ctl<QLineEdit>(&dialog, 1049)->text(), QStringLiteral("Breakouts"));
        EXPECT_EQ(Ctl<QComboBox>(&dialog, 1261)->currentText(), QStringLiteral("a"));
        EXPECT_EQ(ChosenSoundPath(Ctl<QComboBox>(&dialog, 1261)), QStringLiteral("/s/a.wav"));
        // A path typed into the editable sound combo is taken as the sound on accept.
        Ctl<QComboBox>(&dialog, 1261)->setEditText(QStringLiteral("/s/b.wav"));
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(grid.links[0].second, QStringLiteral("/s/b.wav"));
    // The accepted sound becomes the first entry of the "WaveTrue" recent list.
    EXPECT_EQ(CRecentList(QStringLiteral("WaveTrue"), 16).Entry(0), QStringLiteral("/s/b.wav"));
    {
        // A number naming no link makes a new one; empty name and sound are accepted.
        CAlertLinkDlg dialog(nullptr, &grid, 7);
        dialog.InitDialog();
        EXPECT_TRUE(Ctl<QLineEdit>(&dialog, 1049)->text().isEmpty());
        dialog.accept();
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    ASSERT_EQ(grid.links.size(), 2u);
    EXPECT_TRUE(grid.links[1].first.isEmpty());
    EXPECT_TRUE(grid.links[1].second.isEmpty()) << "a sound the user never chose";
    // Two accepted dialogs, two redraws.
    EXPECT_EQ(grid.redraws, 2);
}

} // namespace

// A sound the user browses to is the most recent one, whether or not the list already holds it.
TEST_F(FormulaDialogTest, BrowsedSoundGoesToTheTopOfItsRecentList)
{
    QTemporaryDir dir;
    const QString bell = dir.filePath(QStringLiteral("bell.wav"));
    // Creates an empty file so the file dialog can select a path that exists.
    QFile(bell).open(QIODevice::WriteOnly);
    FakeLinks grid;
    const struct {
        const char* section;
        int combo, browse;
        std::function<std::unique_ptr<QDialog>()> open;
    } dialogs[] = {
        {"AlertLink", 1261, 1262, [&] {
             auto d = std::make_unique<CAlertLinkDlg>(nullptr, &grid, 1);
             d->InitDialog();
             return std::unique_ptr<QDialog>(std::move(d));
         }},
        {"AlertOnLine", 1194, 1164, [&] {
             auto d = std::make_unique<CAddAlertOnLineDlg>(nullptr);
             d->m_symbol = QStringLiteral("IBM,D");
             d->InitDialog();
             return std::unique_ptr<QDialog>(std::move(d));
         }},
    };
    for (const auto& c : dialogs) {
        CRecentList recent(QString::fromLatin1(c.section), 16);
        // Adding bell before newer leaves newer on top, so the browse must move bell back ahead of
        // it.
        recent.Add(bell);
        recent.Add(QStringLiteral("/s/newer.wav"));
        std::unique_ptr<QDialog> dialog = c.open();
        // Registered before the click, because the click opens the file dialog modally and this
        // handler answers it.
        AnswerNextDialog([&](QDialog* d) {
            auto* files = qobject_cast<QFileDialog*>(d);
            ASSERT_NE(files, nullptr);
            files->selectFile(bell);
            d->accept();
        });
        Click(dialog.get(), c.browse);
        EXPECT_EQ(ChosenSoundPath(Ctl<QComboBox>(dialog.get(), c.combo)), bell) << c.section;
        // Only the first two entries are compared: bell first, then the one that was on top
        // before.
        EXPECT_EQ(CRecentList(QString::fromLatin1(c.section), 16).Entries().mid(0, 2).join(" | ").toStdString(),
                  (bell + " | /s/newer.wav").toStdString()) << c.section;
    }
}
