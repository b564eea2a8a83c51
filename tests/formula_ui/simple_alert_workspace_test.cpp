// The simple-alert window as the program uses it: requests through the application, and its
// alerts kept in a workspace.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QFile>

#include "framework/base_frame.h"
#include "test_support.h"

#include "framework/doc_template.h"
#include "app/main_frame.h"
#include "app/qapp_app.h"
#include "framework/symbol_link_hub.h"
#include "framework/workspace_file.h"
#include "formula_ui/simple_alert_doc.h"
#include "formula_ui/simple_alert_install.h"
#include "studies/line_tool.h"
#include "tests/formula_ui/dialog_driver.h"
#include "tests/studies/fake_bars.h"

namespace {

// Fixture that registers its own symbol link hub, resets the global workspace hooks and installs
// simple alerts before each test. Members are destroyed in reverse order, so the manager goes
// before the area its windows live in, and the hub outlives TearDown.
class SimpleAlertWorkspaceTest : public FormulaDialogTest {
protected:
    void SetUp() override
    {
        FormulaDialogTest::SetUp();
        SetSymbolLinkHub(&hub);
        // The hooks are global, so they are reset here and again in TearDown; hooks set by one
        // test then cannot reach the next.
        GetWorkspaceHooks() = WorkspaceHooks();
        InstallSimpleAlerts();
    }
    void TearDown() override
    {
        // Closed documents go before their template does (the manager is a member).
        EndAllWindows();
        GetWorkspaceHooks() = WorkspaceHooks();
        // The hub is a fixture member destroyed after TearDown, so the global pointer is cleared
        // before it goes.
        SetSymbolLinkHub(nullptr);
    }
    // QList::value(0) gives null on an empty list, and qobject_cast passes null through, so this
    // is null whenever no alert window is open.
    CSimpleAlertDoc* AlertDoc() const
    {
        return qobject_cast<CSimpleAlertDoc*>(manager.Template(DocKind::SimpleAlert)->Documents().value(0));
    }

    studytest::FeedScope feed;
    QTemporaryDir dir;
    CSymbolLinkHub hub;
    QMdiArea area;
    // Built on the fixture's area, so the documents' frames become its subwindows, as the second
    // test checks through subWindowList.
    CDocManager manager{&area};
};

TEST_F(SimpleAlertWorkspaceTest, RequestsReachTheAlertWindowAndItsAlertsSurviveTheWorkspace)
{
    // The handler is queued before the request that opens the dialog; it checks that the formula
    // reached the dialog's text, then accepts.
    AnswerNextDialog([](QDialog* d) {
        EXPECT_EQ(Ctl<QPlainTextEdit>(d, 1539)->toPlainText(), QStringLiteral("Last > 5"));
        d->accept();
    });
    CQAppApp::AddCustomAlert(QStringLiteral("INDEX:COMPX"), QStringLiteral("Last > 5"), QStringLiteral("Five"));
    ASSERT_NE(AlertDoc(), nullptr);

    LineHitInfo line;
    line.kind = LtExtended;
    line.geometry = LtGeoExtended;
    line.description = "Trend";
    // Both values carry many significant digits and are compared with exact equality after
    // reading, so the workspace round trip must not round them.
    line.anchor.price = 3.0000001;
    line.slope = -0.000012345678;
    AnswerNextDialog([](QDialog* d) { d->accept(); });
    CQAppApp::AddSimpleAlert(QStringLiteral("MSFT,15"), line);
    ASSERT_EQ(manager.Template(DocKind::SimpleAlert)->Documents().size(), 1);   // the same window
    ASSERT_EQ(AlertDoc()->Alerts().size(), 2u);
    // Set by hand so the read-back check shows that the triggered flag is stored too.
    AlertDoc()->Alerts()[0]->m_triggered = 1;

    const QString path = dir.filePath(QStringLiteral("alerts.wkf"));
    ASSERT_TRUE(WriteWorkspace(path, false));
    CloseAllWindows();
    // Flushes deferred deletions, so the closed document is gone from its template before the null
    // check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(AlertDoc(), nullptr);

    ASSERT_TRUE(ReadWorkspace(path, false));
    CSimpleAlertDoc* back = AlertDoc();
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->Alerts().size(), 2u);
    const CAlertProfile& custom = *back->Alerts()[0];
    EXPECT_EQ(custom.m_description, "Five");
    EXPECT_EQ(custom.m_formula, "Last > 5");
    EXPECT_TRUE(custom.m_triggered);
    const CAlertProfile& onLine = *back->Alerts()[1];
    EXPECT_TRUE(onLine.m_onLine);
    EXPECT_EQ(onLine.m_symbol, "MSFT,15");
    EXPECT_EQ(onLine.m_lineSlope, -0.000012345678);
    EXPECT_EQ(onLine.m_lineAnchor.price, 3.0000001);
    EXPECT_NE(AlertWatchSet(onLine), nullptr);
    // A document just read from a workspace counts as unmodified.
    EXPECT_FALSE(back->IsModified());
}

// A workspace's alert window opens hidden, as the alerts watch unseen, in the window list; saved
// while hidden it is written as it was read, whether its block said hidden or not; shown (as
// View Alerts shows it) it stands where its block says, and is saved shown.
TEST_F(SimpleAlertWorkspaceTest, AReopenedAlertWindowIsHiddenUntilShownAndSavedUnchanged)
{
    // The area is sized and shown so the frame can be given a geometry, and showing it later can
    // restore one.
    area.resize(800, 600);
    area.show();
    ASSERT_NE(manager.Template(DocKind::SimpleAlert)->OpenDocumentFile(QString()), nullptr);
    ASSERT_NE(AlertDoc(), nullptr);
    // These numbers are the position the saved block carries; the check after show expects the
    // same rectangle back.
    AlertDoc()->Frames().value(0)->setGeometry(10, 20, 300, 200);
    const QString first = dir.filePath(QStringLiteral("first.wkf"));
    ASSERT_TRUE(WriteWorkspace(first, false));
    CloseAllWindows();
    const QByteArray shown = tq::test::fileBytes(first);
    ASSERT_TRUE(shown.contains("Hidden=No\n"));
    // The hidden variant differs from the saved file only in its Hidden line.
    QByteArray hidden = shown;
    hidden.replace("Hidden=No\n", "Hidden=Yes\n");

    for (const QByteArray& bytes : {shown, hidden}) {
        SCOPED_TRACE(bytes.contains("Hidden=Yes") ? "stored hidden" : "stored shown");
        ASSERT_TRUE(tq::test::writeFileBytes(first, bytes));
        ASSERT_TRUE(OpenWorkspaceFile(first));
        QCoreApplication::processEvents();
        ASSERT_NE(AlertDoc(), nullptr);
        ASSERT_EQ(AlertDoc()->Frames().size(), 1);
        CBaseFrame* frame = AlertDoc()->Frames()[0];
        EXPECT_TRUE(frame->isHidden());
        EXPECT_TRUE(area.subWindowList().contains(frame));

        const QString second = dir.filePath(QStringLiteral("second.wkf"));
        ASSERT_TRUE(WriteWorkspace(second, false));
        // Saving while still hidden must reproduce the opened file byte for byte, for either
        // stored form.
        EXPECT_EQ(tq::test::fileBytes(second), bytes);

        frame->show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(frame->isVisible());
        EXPECT_EQ(frame->geometry(), QRect(10, 20, 300, 200));
        ASSERT_TRUE(WriteWorkspace(second, false));
        // Compared with the shown bytes rather than the bytes opened: once shown, both variants
        // save as Hidden=No.
        EXPECT_EQ(tq::test::fileBytes(second), shown);
        CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The current workspace path is cleared so the next round opens the file from a clean
        // start.
        SetCurrentWorkspacePath(QString());
    }
}

} // namespace
