#include "plugin_test_support.h"

#include "host/plugin_install.h"
#include "host/plugins_dlg.h"

#include "util/message_boxes.h"

#include "util/profile.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <functional>

namespace {

class PluginsDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(CPluginRegistry::UserPluginFolder()).removeRecursively();
        registry.Clear();
        displayPath = InstallTestPlugin("test_display", "b.so");
        WriteCache("[Plugins]\nVersion=1.00\n1," + displayPath.toUtf8() + "\n");
        registry.LoadCache();
    }
    void TearDown() override { registry.Clear(); }
    CPluginRegistry& registry = CPluginRegistry::Instance();
    QString displayPath;
};

TEST_F(PluginsDlgTest, ListShowsVersionAndGuidAndCloseAppliesTheTicks)
{
    CPluginsDlg dlg;
    ASSERT_EQ(dlg.List()->topLevelItemCount(), 1);
    QTreeWidgetItem* row = dlg.List()->topLevelItem(0);
    EXPECT_EQ(row->text(0), "Test Display");
    EXPECT_EQ(row->text(1), "2.0");
    EXPECT_EQ(row->text(3), "{7E570D15-0000-4000-8000-000000000001}");
    EXPECT_FALSE(row->icon(0).isNull());   // the picture of its kind
    // The description, beside its check box, is read whole, not cut to the heading's sample width.
    const int checkBox = 16;
    EXPECT_GE(dlg.List()->columnWidth(0), QFontMetrics(dlg.List()->font()).horizontalAdvance(row->text(0)) + checkBox);
    row->setCheckState(0, Qt::Unchecked);
    dlg.reject();   // the Close button
    EXPECT_EQ(registry.Entries()[0].enabled, 0);
    EXPECT_TRUE(ReadCache().startsWith("[Plugins]\nVersion=1.00\n0," + displayPath.toUtf8() + "\n;PluginIdentity="));
}

TEST_F(PluginsDlgTest, TheLastColumnIsAsWideAsItsSampleNotTheRestOfTheList)
{
    CPluginsDlg dlg;
    dlg.show();
    QApplication::processEvents();
    const int guidSample = QFontMetrics(dlg.font()).horizontalAdvance(QStringLiteral("GUID")) + 16;
    EXPECT_EQ(dlg.List()->columnWidth(3), guidSample);
    dlg.reject();
}

TEST_F(PluginsDlgTest, AddCopiesAForeignLibraryAndRefusesANonPlugin)
{
    MessageBoxRecorder boxes;
    QTemporaryDir outside;
    const QString foreign = outside.filePath("alerts.so");
    QFile::copy(QStringLiteral(TQ_TEST_PLUGIN_DIR "/recording_alert.so"), foreign);
    CPluginsDlg dlg;
    ASSERT_TRUE(dlg.AddPlugin(foreign));
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 2);
    EXPECT_TRUE(registry.IsPathRegistered(CPluginRegistry::UserPluginFolder() + "/alerts.so"));
    EXPECT_FALSE(registry.IsPathRegistered(foreign));
    // An alert handler's row shows another picture than the display's.
    const QImage display = dlg.List()->topLevelItem(0)->icon(0).pixmap(16, 16).toImage();
    const QImage alert = dlg.List()->topLevelItem(1)->icon(0).pixmap(16, 16).toImage();
    EXPECT_FALSE(alert.isNull());
    EXPECT_NE(display, alert);

    const QString junk = outside.filePath("junk.so");
    QFile::copy(QStringLiteral(TQ_TEST_PLUGIN_DIR "/not_a_plugin.so"), junk);
    EXPECT_FALSE(dlg.AddPlugin(junk));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "The selected DLL is not a valid plugin.");
}

TEST_F(PluginsDlgTest, AddStartsInTheFolderLastTakenFromAndRemembersTheNewOne)
{
    MessageBoxRecorder boxes;
    QTemporaryDir before, outside;
    SetRememberedFolder(QStringLiteral("Plugins"), before.path());
    const QString foreign = outside.filePath("alerts.so");
    QFile::copy(QStringLiteral(TQ_TEST_PLUGIN_DIR "/recording_alert.so"), foreign);
    CPluginsDlg dlg;
    QString openedIn;
    QTimer::singleShot(0, [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(files, nullptr);
        openedIn = files->directory().absolutePath();
        files->selectFile(foreign);
        QMetaObject::invokeMethod(files, "accept", Qt::DirectConnection);
    });
    dlg.findChild<QPushButton*>(QString::number(CPluginsDlg::IDC_ADD))->click();
    EXPECT_EQ(openedIn, QDir(before.path()).absolutePath());
    EXPECT_EQ(GetRememberedFolder(QStringLiteral("Plugins")), QDir(outside.path()).absolutePath());
    EXPECT_TRUE(registry.IsPathRegistered(CPluginRegistry::UserPluginFolder() + "/alerts.so"));
}

TEST_F(PluginsDlgTest, AnotherVersionReplacesOnYesAndDeleteRemoves)
{
    MessageBoxRecorder boxes;
    boxes.answers = {QMessageBox::Yes};
    const QString second = InstallTestPlugin("test_display", "b2.so");
    CPluginsDlg dlg;
    ASSERT_TRUE(dlg.AddPlugin(second));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    ASSERT_EQ(registry.Count(), 1);
    EXPECT_EQ(registry.Entries()[0].path, second);
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 1);
    dlg.List()->setCurrentItem(dlg.List()->topLevelItem(0));
    dlg.DeleteSelected();
    EXPECT_EQ(registry.Count(), 0);
    EXPECT_EQ(ReadCache(), "[Plugins]\nVersion=1.00\n");
}

TEST_F(PluginsDlgTest, AddingALibraryUnderARegisteredFileNameAsksBeforeReplacingIt)
{
    QTemporaryDir outside;
    const QString clash = outside.filePath("b.so");   // the name of the registered display
    QFile::copy(QStringLiteral(TQ_TEST_PLUGIN_DIR "/recording_alert.so"), clash);
    CPluginsDlg dlg;
    {
        MessageBoxRecorder boxes;
        boxes.answers = {QMessageBox::No};
        EXPECT_FALSE(dlg.AddPlugin(clash));
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_TRUE(boxes.boxes[0].text.startsWith("Another version of that plugin"));
    }
    // No keeps the registered library, its file and the cache as they were.
    EXPECT_EQ(CPluginRegistry::IdentifyPlugin(displayPath).description, "Test Display");
    ASSERT_EQ(registry.Count(), 1);
    EXPECT_EQ(registry.Entries()[0].description, "Test Display");
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 1);
    EXPECT_EQ(QDir(CPluginRegistry::UserPluginFolder()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    {
        MessageBoxRecorder boxes;
        boxes.answers = {QMessageBox::Yes};
        EXPECT_TRUE(dlg.AddPlugin(clash));
        EXPECT_EQ(boxes.boxes.size(), 1u);
    }
    ASSERT_EQ(registry.Count(), 1);
    EXPECT_EQ(registry.Entries()[0].description, "Recording Alerts");
    EXPECT_EQ(registry.Entries()[0].path, displayPath);
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 1);
    EXPECT_EQ(ReadCache(), "[Plugins]\nVersion=1.00\n1," + displayPath.toUtf8() + "\n");
}

TEST_F(PluginsDlgTest, ADisabledLibraryIsListedWithoutLoadingAndLoadsOnceTicked)
{
    PluginLoadLog log;
    registry.Clear();
    WriteCache("[Plugins]\nVersion=1.00\n0," + displayPath.toUtf8() + "\n");
    registry.LoadCache();
    {
        CPluginsDlg dlg;
        ASSERT_EQ(dlg.List()->topLevelItemCount(), 1);
        QTreeWidgetItem* row = dlg.List()->topLevelItem(0);
        EXPECT_EQ(row->text(0), "b.so");
        EXPECT_EQ(row->text(3), "");
        EXPECT_EQ(row->checkState(0), Qt::Unchecked);
        dlg.List()->setCurrentItem(row);
        EXPECT_EQ(log.Loads(), 0);
        row->setCheckState(0, Qt::Checked);
        dlg.reject();
    }
    EXPECT_GT(log.Loads(), 0);
    ASSERT_EQ(registry.Count(), 1);
    EXPECT_EQ(registry.Entries()[0].enabled, 1);
    EXPECT_EQ(registry.Entries()[0].description, "Test Display");
    EXPECT_EQ(ReadCache(), "[Plugins]\nVersion=1.00\n1," + displayPath.toUtf8() + "\n");
}

// Two rows of one GUID: a disabled copy (what it said of itself remembered) and the library the
// user enabled. Each row acts on its own library: closing leaves the copy unloaded and disabled,
// and deleting the enabled row deletes that one alone.
TEST_F(PluginsDlgTest, RowsOfOneGuidEachActOnTheirOwnLibrary)
{
    const QString copy = InstallTestPlugin("test_display", "a.so");
    registry.Clear();
    WriteCache("[Plugins]\nVersion=1.00\n0," + copy.toUtf8() + "\n1," + displayPath.toUtf8() +
               "\n;PluginIdentity={7E570D15-0000-4000-8000-000000000001},512,3," + copy.toUtf8() + ",Test Display\n");
    registry.LoadCache();
    ASSERT_EQ(registry.Count(), 2);
    PluginLoadLog log;
    {
        CPluginsDlg dlg;
        ASSERT_EQ(dlg.List()->topLevelItemCount(), 2);
        const int shown = log.Loads();   // the enabled row's library, asked what it is now
        dlg.reject();
        EXPECT_EQ(log.Loads(), shown);
    }
    auto entries = registry.Entries();
    ASSERT_EQ(entries.size(), 2);
    for (const auto& e : entries) {
        EXPECT_EQ(e.enabled, e.path == displayPath ? 1 : 0) << qPrintable(e.path);
        EXPECT_EQ(e.identified, e.path == displayPath) << qPrintable(e.path);
    }
    {
        CPluginsDlg dlg;
        for (int i = 0; i < dlg.List()->topLevelItemCount(); ++i)
            if (dlg.List()->topLevelItem(i)->text(2) == displayPath)
                dlg.List()->setCurrentItem(dlg.List()->topLevelItem(i));
        dlg.DeleteSelected();
        dlg.reject();
    }
    entries = registry.Entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].path, copy);
    EXPECT_EQ(entries[0].enabled, 0);
}

// The user has a disabled copy of a plug-in beside the enabled one and swaps them: ticks the copy,
// unticks the other, closes. Whatever the rows' order, the copy is the plug-in from then on, after
// a restart too, and nothing is asked.
TEST_F(PluginsDlgTest, SwappingTwoCopiesOfOnePluginKeepsTheOneTicked)
{
    const QUuid display("{7E570D15-0000-4000-8000-000000000001}");
    const QString copy = InstallTestPlugin("test_display", "a.so");
    const QByteArray copyRow = "0," + copy.toUtf8() + "\n", shippedRow = "1," + displayPath.toUtf8() + "\n";
    const QByteArray identity = ";PluginIdentity={7E570D15-0000-4000-8000-000000000001},512,3," + copy.toUtf8() +
                                ",Test Display\n";
    // Each row as location=ticked, in the list's order.
    const auto ticksOf = [](const CPluginsDlg& dlg) {
        QStringList rows;
        for (int i = 0; i < dlg.List()->topLevelItemCount(); ++i)
            rows << dlg.List()->topLevelItem(i)->text(2) + "=" +
                        (dlg.List()->topLevelItem(i)->checkState(0) == Qt::Checked ? "1" : "0");
        return rows;
    };
    for (const bool copyFirst : {true, false}) {
        SCOPED_TRACE(copyFirst ? "the copy's row first" : "the enabled row first");
        registry.Clear();
        WriteCache("[Plugins]\nVersion=1.00\n" + (copyFirst ? copyRow + shippedRow : shippedRow + copyRow) + identity);
        registry.LoadCache();
        MessageBoxRecorder boxes;
        {
            CPluginsDlg dlg;
            ASSERT_EQ(dlg.List()->topLevelItemCount(), 2);
            EXPECT_EQ(dlg.List()->topLevelItem(0)->text(2), copyFirst ? copy : displayPath);
            for (int i = 0; i < 2; ++i) {
                QTreeWidgetItem* row = dlg.List()->topLevelItem(i);
                row->setCheckState(0, row->text(2) == copy ? Qt::Checked : Qt::Unchecked);
            }
            dlg.show();
            dlg.reject();   // the Close button
            EXPECT_FALSE(dlg.isVisible());
        }
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(registry.FindNameByGuid(display, TQ_PLUGIN_DISPLAY), copy);

        // The next start reads the cache written at the close: the copy is loaded, the other not.
        registry.Clear();
        registry.LoadCache();
        registry.ScanPluginFolder();
        EXPECT_EQ(registry.FindNameByGuid(display, TQ_PLUGIN_DISPLAY), copy);
        for (const auto& e : registry.Entries()) {
            EXPECT_EQ(e.enabled, e.path == copy ? 1 : 0) << qPrintable(e.path);
            EXPECT_EQ(e.identified, e.path == copy) << qPrintable(e.path);
            EXPECT_EQ(e.guid, display) << qPrintable(e.path);
        }
        CPluginsDlg reopened;
        const QStringList ticks = ticksOf(reopened);
        EXPECT_TRUE(ticks.contains(copy + "=1")) << ticks.join(' ').toStdString();
        EXPECT_TRUE(ticks.contains(displayPath + "=0")) << ticks.join(' ').toStdString();
    }
}

// A tick the table cannot take is never dropped unheard: the user is told which row and why, the
// row is unticked and the dialog stays open; closing again closes it.
TEST_F(PluginsDlgTest, ATickThatCannotBeAppliedIsToldBeforeTheDialogCloses)
{
    const QString copy = InstallTestPlugin("test_display", "a.so");
    const QString junk = InstallTestPlugin("not_a_plugin", "j.so");
    const struct {
        const char* name;
        QString ticked;   // ticked with the enabled row left ticked
        QString told;
        bool titleBar;    // closed from the title bar, else with the Close button
    } cases[] = {
        {"a second copy of an enabled plug-in", copy,
         copy + " was not enabled: another copy of that plugin is enabled, " + displayPath + ". "
                "Untick that one to use this one.", false},
        {"no plug-in", junk, junk + " was not enabled: it is not a valid plugin.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        registry.Clear();
        WriteCache("[Plugins]\nVersion=1.00\n0," + c.ticked.toUtf8() + "\n1," + displayPath.toUtf8() + "\n");
        registry.LoadCache();
        MessageBoxRecorder boxes;
        CPluginsDlg dlg;
        ASSERT_EQ(dlg.List()->topLevelItemCount(), 2);
        QTreeWidgetItem* row = dlg.List()->topLevelItem(0)->text(2) == c.ticked ? dlg.List()->topLevelItem(0)
                                                                               : dlg.List()->topLevelItem(1);
        ASSERT_EQ(row->text(2), c.ticked);
        row->setCheckState(0, Qt::Checked);
        dlg.show();
        const auto close = [&] { c.titleBar ? void(dlg.close()) : dlg.reject(); };
        close();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, c.told);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(row->checkState(0), Qt::Unchecked);
        for (const auto& e : registry.Entries())
            EXPECT_EQ(e.enabled, e.path == displayPath ? 1 : 0) << qPrintable(e.path);
        EXPECT_TRUE(ReadCache().contains("\n1," + displayPath.toUtf8() + "\n"));
        close();
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(boxes.boxes.size(), 1u);
    }
}

TEST_F(PluginsDlgTest, ADisabledPluginKeepsItsRowAfterARestartWithoutBeingLoaded)
{
    const QString alert = InstallTestPlugin("recording_alert", "a.so");
    const QString fields = InstallTestPlugin("test_fields", "f.so");
    registry.Clear();
    WriteCache("[Plugins]\nVersion=1.00\n1," + fields.toUtf8() + "\n1," + displayPath.toUtf8() + "\n1," +
               alert.toUtf8() + "\n; kept comment\n");
    registry.LoadCache();
    // Each row as description|version|location|GUID, one per line.
    const auto rowsOf = [](const CPluginsDlg& dlg) {
        QStringList rows;
        for (int i = 0; i < dlg.List()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = dlg.List()->topLevelItem(i);
            rows << row->text(0) + "|" + row->text(1) + "|" + row->text(2) + "|" + row->text(3);
        }
        return rows.join('\n').toStdString();
    };
    std::string shown;
    {
        CPluginsDlg dlg;
        shown = rowsOf(dlg);
        ASSERT_EQ(dlg.List()->topLevelItemCount(), 3);
        ASSERT_EQ(dlg.List()->topLevelItem(1)->text(0), "Test Display") << shown;
        dlg.List()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        dlg.reject();   // the Close button: applied and the cache written
    }

    // The next start: the disabled library is not loaded, yet its row is as it was.
    PluginLoadLog log;
    registry.Clear();
    registry.LoadCache();
    registry.ScanPluginFolder();
    {
        CPluginsDlg dlg;
        EXPECT_EQ(rowsOf(dlg), shown);
        ASSERT_EQ(dlg.List()->topLevelItemCount(), 3);
        EXPECT_EQ(dlg.List()->topLevelItem(1)->checkState(0), Qt::Unchecked);
        EXPECT_EQ(log.Loads(), 0);
        dlg.List()->topLevelItem(1)->setCheckState(0, Qt::Checked);
        dlg.reject();
    }
    EXPECT_GT(log.Loads(), 0);   // enabled: loaded from now on
    EXPECT_EQ(registry.Entries()[1].enabled, 1);
    EXPECT_TRUE(registry.Entries()[1].identified);
    EXPECT_EQ(ReadCache(), "[Plugins]\nVersion=1.00\n1," + alert.toUtf8() + "\n1," + displayPath.toUtf8() + "\n1," +
                               fields.toUtf8() + "\n; kept comment\n");
}

} // namespace

#include <QListWidget>

namespace {

TEST_F(PluginsDlgTest, WorkspacePluginsListsEnabledDisplaysAndNeedsAChoice)
{
    const QString alert = InstallTestPlugin("recording_alert", "a.so");
    registry.AddPluginIfNew(alert, registry.IdentifyPlugin(alert).guid, 1);
    CWorkspacePluginsDlg dlg;
    ASSERT_EQ(dlg.List()->count(), 1);   // the alert handler is no display plug-in
    EXPECT_EQ(dlg.List()->item(0)->text(), "Test Display");
    dlg.accept();                         // nothing chosen: OK does nothing
    EXPECT_TRUE(dlg.ChosenPath().isEmpty());
    dlg.List()->setCurrentRow(0);
    dlg.accept();
    EXPECT_EQ(dlg.ChosenPath(), displayPath);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// Focus makes a row current without selecting it: OK and the manager's buttons act on a
// selected row only.
TEST_F(PluginsDlgTest, WorkspacePluginsOkWithNoSelectedRowKeepsTheDialogOpen)
{
    bool stayedOpen = false;
    std::function<void()> drive = [&] {
        auto* dlg = qobject_cast<CWorkspacePluginsDlg*>(QApplication::activeModalWidget());
        if (!dlg) {
            QTimer::singleShot(10, drive);
            return;
        }
        QListWidget* list = dlg->List();
        list->setFocus();
        list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        QPushButton* ok = dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        ok->click();
        stayedOpen = dlg->isVisible();
        if (!dlg->isVisible())
            return;
        list->item(0)->setSelected(true);
        ok->click();
        if (dlg->isVisible())
            dlg->reject();
    };
    QTimer::singleShot(0, drive);
    const QString chosen = ChooseWorkspacePlugin(nullptr);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(chosen, displayPath);
}

// Enter on the list only brings the Properties button up to date: it is no command of the
// dialog, so it neither opens Add's file dialog (the first button) nor ends the dialog.
TEST_F(PluginsDlgTest, EnterOnTheListOpensNothingAndKeepsTheDialogOpen)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        CPluginsDlg dlg;
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        QTreeWidget* list = dlg.List();
        ASSERT_EQ(list->topLevelItemCount(), 1);
        list->setFocus();
        list->setCurrentItem(list->topLevelItem(0));
        QString opened;   // the window Enter brought up, if any
        QTimer::singleShot(0, [&] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != &dlg) {
                opened = QString::fromLatin1(modal->metaObject()->className());
                QMetaObject::invokeMethod(modal, "reject", Qt::DirectConnection);
            }
        });
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QApplication::sendEvent(list, &press);
        QApplication::processEvents();
        EXPECT_EQ(opened.toStdString(), "");
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(registry.Count(), 1);
        dlg.reject();
    }
}

TEST_F(PluginsDlgTest, DeleteLeavesACurrentRowThatIsNotSelected)
{
    CPluginsDlg dlg;
    ASSERT_EQ(dlg.List()->topLevelItemCount(), 1);
    dlg.List()->clearSelection();
    dlg.List()->setCurrentItem(dlg.List()->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
    dlg.DeleteSelected();
    EXPECT_EQ(registry.Count(), 1);
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 1);
    dlg.List()->topLevelItem(0)->setSelected(true);
    dlg.DeleteSelected();
    EXPECT_EQ(registry.Count(), 0);
}

} // namespace
