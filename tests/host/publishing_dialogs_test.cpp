// The publishing dialogs, the Index TOC dialog with its editable list, the directory picker and
// image export (pictures checked with ImageMagick).
#include "app/main_frame.h"
#include "app/qapp_app.h"
#include "framework/doc_template.h"
#include "util/app_preferences.h"
#include "util/draw_helpers.h"
#include "util/image_export.h"
#include "util/message_boxes.h"
#include "util/profile.h"
#include "host/directory_picker_dlg.h"
#include "host/editable_list_ctrl.h"
#include "host/index_toc.h"
#include "host/index_toc_dlg.h"
#include "host/network_mounts.h"
#include "host/publish_dialogs.h"
#include "host/room_chooser_dlg.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSet>
#include <QStyle>
#include <QListWidget>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

#include "util/brand.h"

// Both dialogs share one rule, since every case runs through each: the text is trimmed, and the
// part after the last slash or backslash must be non-empty and free of characters such as "~" and
// "$". For example " dir/ " trims to "dir/", whose last part is empty, so it is refused, while
// "dir/Day" is accepted and kept whole, separator included.
TEST(PublishingDialogs, PublishAsAndCreateRoomRefuseBadNames)
{
    // A name is published under its part after the last separator: that part must be a name.
    struct { const char* name; bool accepted; const char* kept; } cases[] = {
        {"", false, ""},       {"   ", false, ""},     {"a~b", false, ""},        {"cost$", false, ""},
        {"x/", false, ""},     {"x\\", false, ""},    {" dir/ ", false, ""},     {"/", false, ""},
        {" Day 1 ", true, "Day 1"}, {"dir/Day", true, "dir/Day"},
    };
    // false builds a Publish As dialog and true a Create Room dialog. Both are held through the
    // Publish As pointer, so one set of checks reads either.
    for (bool room : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (room ? "Create Room " : "Publish As ") << c.name);
            // A fresh recorder per case means its list holds only what this case's accept raised.
            MessageBoxRecorder boxes;
            std::unique_ptr<CPublishAsDlg> dialog(room ? new CCreateRoomDlg(nullptr)
                                                       : new CPublishAsDlg(nullptr, QString()));
            // The name goes into the line edit found by its object name. accept then runs the
            // dialog's own check, as an OK click would.
            dialog->findChild<QLineEdit*>(QStringLiteral("1049"))->setText(QString::fromLatin1(c.name));
            dialog->accept();
            // An accepted name raises no box. A refused one leaves the result unaccepted and
            // raises at least one box.
            EXPECT_EQ(dialog->result() == QDialog::Accepted, c.accepted);
            EXPECT_EQ(boxes.boxes.empty(), c.accepted);
            if (!c.accepted) {
                ASSERT_FALSE(boxes.boxes.empty());
                // The first box carries the shared bad-name text, whichever of the two dialogs
                // refused.
                EXPECT_EQ(boxes.boxes[0].text, QString::fromLatin1(kBadPublishingName));
            } else {
                // Name returns the trimmed text, not the raw typing: " Day 1 " comes back as "Day
                // 1".
                EXPECT_EQ(dialog->Name(), QString::fromLatin1(c.kept));
            }
        }
    }
    // The image publish dialog takes its name from the constructor. Two spaces are refused on a
    // message of its own, and exactly one box is raised.
    MessageBoxRecorder boxes;
    CPublishDlg image(nullptr, {}, QStringLiteral("  "));
    image.accept();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QString::fromLatin1(kBadImageName));
}

TEST(PublishingDialogs, ProgressWindowCancelRaisesTheFlag)
{
    // Built with these arguments, the progress window has no animation.
    CRetrievingFileDlg progress(nullptr, QStringLiteral("Publishing Files..."), -1);
    EXPECT_FALSE(progress.HasAnimation());
    // The cancel flag is shared by the whole process and read with load(). It must start clear, or
    // the reject below would prove nothing.
    EXPECT_FALSE(PublishCancelFlag().load());
    // reject is the Cancel path. It only raises the flag, and the transfer is what must notice it.
    progress.reject();
    EXPECT_TRUE(PublishCancelFlag().load());
    // The window is visible without any show call from the test, so its constructor shows it.
    EXPECT_TRUE(progress.isVisible());   // stays open until its transfer ends
}

TEST(EditableList, RowsAppendWithHexNumbersAndReadOnlyColumnsStayShut)
{
    // The text given here is what every new row puts in column 0, as row 1 shows below.
    CEditableListCtrl list(QStringLiteral("Some Text"));
    list.setHeaderLabels({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    list.resize(400, 300);
    list.show();
    // AddRow numbers column 1 in hex. The first row gets 1000.
    list.AddRow(0);
    EXPECT_EQ(list.topLevelItem(0)->text(1), QStringLiteral("1000"));
    // Row 0's number is changed so the next row shows it is derived from the row above it, not
    // from a counter.
    list.topLevelItem(0)->setText(1, QStringLiteral("1009"));
    CInPlaceEdit* edit = list.EditSubLabel(1, 1);   // past the end: a row is added
    ASSERT_TRUE(edit);
    EXPECT_EQ(list.topLevelItem(1)->text(0), QStringLiteral("Some Text"));
    // The appended row is one more than the row above it, in lowercase hex: 0x1009 + 1 = 0x100a.
    EXPECT_EQ(list.topLevelItem(1)->text(1), QStringLiteral("100a"));
    edit->setText(QStringLiteral("typed"));
    QTest::keyClick(edit, Qt::Key_Escape);   // Esc leaves the cell as it was
    // Events are processed so that the editor's close finishes before the cell is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(list.topLevelItem(1)->text(1), QStringLiteral("100a"));
    edit = list.EditSubLabel(0, 2);
    ASSERT_TRUE(edit);
    edit->setText(QStringLiteral("x"));
    QTest::keyClick(edit, Qt::Key_Return);   // stores and opens column 0 of the next row
    // The stored text lands in row 0, column 2. Row 1 already exists, so moving on adds no row.
    EXPECT_EQ(list.topLevelItem(0)->text(2), QStringLiteral("x"));
    ASSERT_TRUE(list.CurrentEdit());
    EXPECT_EQ(list.CurrentEdit()->Row(), 1);
    EXPECT_EQ(list.CurrentEdit()->Column(), 0);
    // Once column 0 is read-only, EditSubLabel refuses it and returns null.
    list.AddReadOnlyColumn(0);
    EXPECT_EQ(list.EditSubLabel(0, 0), nullptr);
    // The last section no longer stretches, so column 2 really shrinks to 3 pixels. By the
    // geometry rule tested below, its box would be 3 - 3 = 0 pixels wide, and no editor opens.
    list.header()->setStretchLastSection(false);
    list.setColumnWidth(2, 3);
    EXPECT_EQ(list.EditSubLabel(0, 2), nullptr);
}

// Only the left button opens a cell's edit box; the right one selects the row as any list does
// (for its menu) and leaves no box open, whichever cell it lands on.
TEST(EditableList, OnlyALeftPressOpensTheCellEditor)
{
    CEditableListCtrl list(QStringLiteral("Some Text"));
    list.setHeaderLabels({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    list.resize(400, 300);
    list.show();
    // The wait for exposure makes visualItemRect and the clicks refer to rows that are actually
    // laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.AddRow(0);
    list.AddRow(1);
    // The x position is the header section's viewport position plus half the column width, and y
    // is the row rectangle's centre. Both are viewport coordinates, which is where the clicks are
    // sent.
    const auto cellCentre = [&](int row, int column) {
        const QRect rowRect = list.visualItemRect(list.topLevelItem(row));
        return QPoint(list.header()->sectionViewportPosition(column) + list.columnWidth(column) / 2,
                      rowRect.center().y());
    };
    // The order matters. The left press opens an editor on row 1, column 1, so the last case can
    // show that a right press closes an open editor.
    const struct {
        Qt::MouseButton button;
        int row, column;
        bool opens;
    } cases[] = {
        {Qt::RightButton, 1, 1, false},
        {Qt::MiddleButton, 0, 2, false},
        {Qt::LeftButton, 1, 1, true},
        {Qt::RightButton, 0, 0, false},   // a right press ends the open edit too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << int(c.button) << " on " << c.row << "," << c.column);
        // Clicks go to the viewport, not the list widget, because the tree view takes its mouse
        // input there.
        QTest::mouseClick(list.viewport(), c.button, Qt::NoModifier, cellCentre(c.row, c.column));
        QCoreApplication::processEvents();
        if (c.opens) {
            ASSERT_TRUE(list.CurrentEdit());
            EXPECT_EQ(list.CurrentEdit()->Row(), c.row);
            EXPECT_EQ(list.CurrentEdit()->Column(), c.column);
        } else {
            EXPECT_EQ(list.CurrentEdit(), nullptr);
        }
        // Only right presses are checked for selection. What a middle press makes current is left
        // unchecked.
        if (c.button == Qt::RightButton)
            EXPECT_EQ(list.currentItem(), list.topLevelItem(c.row));
    }
}

TEST(EditableList, TheEditBoxLiesFourPixelsIntoItsCellAndThreeShortOfItsWidth)
{
    CEditableListCtrl list(QStringLiteral("Some Text"));
    list.setHeaderLabels({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // Without this, the last column would stretch to fill the view and not keep the width set
    // below.
    list.header()->setStretchLastSection(false);
    for (int c = 0; c < 3; ++c)
        list.setColumnWidth(c, 80 + 10 * c);
    list.resize(400, 300);
    list.show();
    list.AddRow(0);
    for (int column = 0; column < 3; ++column) {
        CInPlaceEdit* edit = list.EditSubLabel(0, column);
        ASSERT_TRUE(edit) << column;
        EXPECT_EQ(edit->geometry().left(), list.header()->sectionViewportPosition(column) + 4) << column;
        EXPECT_EQ(edit->width(), list.columnWidth(column) - 3) << column;
        list.setFocus();   // ends the edit
        // Events are processed so that the focus change closes this box before the next column's
        // box opens.
        QCoreApplication::processEvents();
    }
}

// The edit box aligns its text as the column's heading does, whatever a cell was given.
TEST(EditableList, TheEditBoxAlignsAsItsColumn)
{
    CEditableListCtrl list(QStringLiteral("Some Text"));
    list.setHeaderLabels({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    list.resize(400, 300);
    list.show();
    list.AddRow(0);
    const Qt::Alignment columns[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    for (int column = 0; column < 3; ++column) {
        // Headings get left, right and centre alignment, while every cell is right-aligned. Only
        // the heading can then explain columns 0 and 2.
        list.headerItem()->setTextAlignment(column, columns[column]);
        list.topLevelItem(0)->setTextAlignment(column, Qt::AlignRight);
    }
    for (int column = 0; column < 3; ++column) {
        CInPlaceEdit* edit = list.EditSubLabel(0, column);
        ASSERT_TRUE(edit) << column;
        // Only the horizontal bits are compared, so any vertical flag the box carries does not
        // matter.
        EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask, columns[column]) << column;
        list.setFocus();   // ends the edit
        QCoreApplication::processEvents();
    }
}

// The keys that walk the edit box: the arrows and Ctrl+Home/End move as they go down, again at
// every repeat while held; the page keys move once per press, as they come up, whatever
// repeats a held key sends in between.
TEST(EditableList, ThePageKeysMoveOncePerPressAsTheyComeUp)
{
    CEditableListCtrl list(QStringLiteral("Some Text"));
    list.setHeaderLabels({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    list.resize(400, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // One hundred rows leave room for full page moves from rows 10 and 50, with clamping still
    // reachable at both ends.
    for (int r = 0; r < 100; ++r)
        list.AddRow(r);
    const int page = list.RowsPerPage();
    // A page must be more than two rows, so that a page move cannot be mistaken for an arrow step.
    ASSERT_GT(page, 2);
    // Key events are built by hand so the repeat flag can be set. They go to whichever editor is
    // current, which changes as the edit moves, so it is looked up on every send.
    const auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, bool repeat) {
        ASSERT_TRUE(list.CurrentEdit());
        QKeyEvent event(type, key, modifiers, QString(), repeat);
        QApplication::sendEvent(list.CurrentEdit(), &event);
        QCoreApplication::processEvents();
    };
    // afterPress, afterRepeats and afterRelease are the rows after the first press, after three
    // repeats and after the final release. PageDown from 95 clamps at row 99, and PageUp from 1
    // clamps at row 0. Down from 10 goes to 11 on the press and to 14 after three repeats, and the
    // release changes nothing.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        int from, afterPress, afterRepeats, afterRelease;
    } cases[] = {
        {Qt::Key_PageDown, Qt::NoModifier, 10, 10, 10, 10 + page},
        {Qt::Key_PageDown, Qt::NoModifier, 95, 95, 95, 99},
        {Qt::Key_PageUp, Qt::NoModifier, 50, 50, 50, 50 - page},
        {Qt::Key_PageUp, Qt::NoModifier, 1, 1, 1, 0},
        {Qt::Key_Down, Qt::NoModifier, 10, 11, 14, 14},
        {Qt::Key_Up, Qt::NoModifier, 10, 9, 6, 6},
        {Qt::Key_End, Qt::ControlModifier, 10, 99, 99, 99},
        {Qt::Key_Home, Qt::ControlModifier, 10, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << std::hex << c.key << std::dec << " from row " << c.from);
        ASSERT_TRUE(list.EditSubLabel(c.from, 1));
        send(QEvent::KeyPress, c.key, c.modifiers, false);
        EXPECT_EQ(list.CurrentEdit()->Row(), c.afterPress);
        for (int i = 0; i < 3; ++i) {   // held: the desktop's repeats
            // Each repeat is a press and a release, both flagged as repeats, and the page keys
            // must ignore both.
            send(QEvent::KeyPress, c.key, c.modifiers, true);
            send(QEvent::KeyRelease, c.key, c.modifiers, true);
        }
        EXPECT_EQ(list.CurrentEdit()->Row(), c.afterRepeats);
        // Only this unflagged release moves a page key.
        send(QEvent::KeyRelease, c.key, c.modifiers, false);
        EXPECT_EQ(list.CurrentEdit()->Row(), c.afterRelease);
        EXPECT_EQ(list.CurrentEdit()->Column(), 1);
        // Walking never appends rows, even at row 99. EditSubLabel, by contrast, adds a row past
        // the end.
        EXPECT_EQ(list.topLevelItemCount(), 100);
        list.setFocus();   // ends the edit
        QCoreApplication::processEvents();
    }
}

// The three drops use the three kinds of drag data the dialog reads: the store explorer's lines,
// the local explorer's lines and shell URLs.
TEST(IndexTocDialog, DropsAddBareNamesOnceAndSavingWritesTheFile)
{
    CIndexTocDlg dialog(nullptr);
    QMimeData explorer;
    // From these lines, ann~L1.wkf gives L1.wkf. bob~L1.wkf gives the same name and is not added
    // again.
    explorer.setData(QString::fromLatin1(kClipboardSqExplorer),
                     "Kestrun:/PubSub/a/ann~L1.wkf\nKestrun:/PubSub/a/bob~L1.wkf\nKestrun:/PubSub/a/x~L2.wkf\n  \nKestrun:/PubSub/a/x~L3.wkf");
    // The URL set beside the explorer data never appears in the rows, so when the explorer format
    // is present its URLs are not read.
    explorer.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/ignored.wkf"))});
    for (const QString& name : CIndexTocDlg::DroppedNames(&explorer))
        dialog.AddDroppedFile(name);
    QMimeData local;
    // The local explorer's entry keeps its whole file name, "~" included: me~Own.wkf.
    local.setData(QString::fromLatin1(kClipboardSqLocalExplorer), "Kestrun:./me~Own.wkf\n");
    for (const QString& name : CIndexTocDlg::DroppedNames(&local))
        dialog.AddDroppedFile(name);
    QMimeData shell;
    // l1.WKF differs from the listed L1.wkf only in case and is not added. New.wkf is added.
    shell.setUrls({QUrl::fromLocalFile(QStringLiteral("/x/l1.WKF")), QUrl::fromLocalFile(QStringLiteral("/y/New.wkf"))});
    for (const QString& name : CIndexTocDlg::DroppedNames(&shell))
        dialog.AddDroppedFile(name);
    QStringList rows;
    for (const auto& item : dialog.Toc().Items())
        rows << item.file;
    EXPECT_EQ(rows, (QStringList{QStringLiteral("L1.wkf"), QStringLiteral("L2.wkf"), QStringLiteral("me~Own.wkf"),
                                 QStringLiteral("New.wkf")}));
    dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));
    // MoveDown then swaps the first two rows, so L2.wkf leads. Column 1 of that row is its
    // description.
    dialog.MoveUp();   // the first row stays first
    dialog.MoveDown();
    dialog.List()->topLevelItem(0)->setText(1, QStringLiteral("second, with comma"));
    QTemporaryDir dir;
    // The description holds a comma. Reading the saved file back returns it whole, so commas are
    // kept in descriptions.
    ASSERT_TRUE(dialog.Save(dir.path(), false));
    CIndexToc saved;
    saved.ReadFile(dir.filePath(QStringLiteral("Index.TOC")));
    ASSERT_EQ(saved.Items().size(), 4u);
    EXPECT_EQ(saved.Items()[0].file, QStringLiteral("L2.wkf"));
    EXPECT_EQ(saved.Items()[0].description, QStringLiteral("second, with comma"));
    EXPECT_EQ(saved.Items()[1].file, QStringLiteral("L1.wkf"));
}

// A shell drop onto the list takes this machine's files only, and a file whose name holds a comma,
// which the table's file would cut at the comma, is told rather than listed.
TEST(IndexTocDialog, AShellDropListsLocalFilesAndTellsNamesTheTableCannotHold)
{
    // The recorder catches the box that reports the unlistable name.
    MessageBoxRecorder boxes;
    CIndexTocDlg dialog(nullptr);
    QWidget* target = dialog.List()->viewport();
    // The helper sends drag-enter first and drops only if enter was accepted, as a real drag does.
    // It returns whether the drop itself was accepted.
    const auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    };
    // A drop of only a web address is refused as early as drag-enter.
    EXPECT_FALSE(drop({QUrl(QStringLiteral("https://example.com/web/page.html"))}));
    // A mixed drop is still accepted. The comma name is reported, the web address is skipped
    // without a box, and only Plain.wkf is listed.
    EXPECT_TRUE(drop({QUrl::fromLocalFile(QStringLiteral("/x/Week 1, Day 2.wkf")),
                      QUrl(QStringLiteral("https://example.com/web/other.html")),
                      QUrl::fromLocalFile(QStringLiteral("/y/Plain.wkf"))}));
    QStringList rows;
    for (const auto& item : dialog.Toc().Items())
        rows << item.file;
    EXPECT_EQ(rows, QStringList{QStringLiteral("Plain.wkf")});
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("Week 1, Day 2.wkf"))) << boxes.boxes[0].text.toStdString();

    // What is listed is what a saved table gives back.
    QTemporaryDir dir;
    // Saving and reading back yields the same single row, so the list never shows a name the file
    // would not return.
    ASSERT_TRUE(dialog.Save(dir.path(), false));
    CIndexToc saved;
    saved.ReadFile(dir.filePath(QStringLiteral("Index.TOC")));
    ASSERT_EQ(saved.Items().size(), 1u);
    EXPECT_EQ(saved.Items()[0].file, QStringLiteral("Plain.wkf"));
}

TEST(IndexTocDialog, TextsButtonsAndTheExplorersPicture)
{
    CIndexTocDlg dialog(nullptr);
    // The buttons are looked up by object name, and the table pairs each name with the text it
    // must show.
    EXPECT_EQ(dialog.windowTitle(), "Index TOC");
    QStringList labels;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains("Drag workspaces from Kestrun or Explorer and drop them on this listbox."));
    const struct { const char* id; const char* text; } buttons[] = {
        {"1376", "Move Up"}, {"1377", "Move Down"}, {"1026", "&Delete"}, {"1170", "&Clear"},
        {"1258", "&Save"}, {"1477", "&Use Current"}, {"2", "&Close"},
    };
    for (const auto& b : buttons) {
        auto* button = dialog.findChild<QPushButton*>(b.id);
        ASSERT_NE(button, nullptr) << b.id;
        EXPECT_EQ(button->text(), b.text) << b.id;
    }
    EXPECT_EQ(dialog.List()->headerItem()->text(0), "File");
    EXPECT_EQ(dialog.List()->headerItem()->text(1), "Desc");
    // The explorer's 32-pixel picture.
    auto* picture = dialog.findChild<QLabel*>("IndexTocPicture");
    ASSERT_NE(picture, nullptr);
    // The size is compared independent of device pixel ratio, so a high-DPI pixmap still counts as
    // 32 by 32.
    EXPECT_EQ(picture->pixmap().deviceIndependentSize().toSize(), QSize(32, 32));
    // The picture must match the explorer document icon drawn at 32 pixels.
    EXPECT_EQ(picture->pixmap().toImage(), DocKindIcon(DocKind::Explorer).pixmap(32, 32).toImage());
}

// A real click on Save still saves the table: it first asks where.
TEST(IndexTocDialog, SaveAsksWhereToSave)
{
    CIndexTocDlg dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    bool asked = false;
    // A zero-delay timer fires inside the modal loop that the Save click opens. It confirms that
    // the directory picker is the active modal widget and rejects it, so the click returns. If no
    // picker opens, asked stays false.
    QTimer::singleShot(0, &dialog, [&] {
        if (auto* picker = qobject_cast<CDirectoryPickerDlg*>(QApplication::activeModalWidget())) {
            asked = true;
            picker->reject();
        }
    });
    QTest::mouseClick(dialog.findChild<QPushButton*>("1258"), Qt::LeftButton);
    EXPECT_TRUE(asked);
}

TEST(IndexTocDialog, FileNamesTakeHalfTheListUntilTheUserSizesThem)
{
    // A column count of zero makes the dialog fall back to its default widths.
    WriteProfileInt(QStringLiteral("DlgIndexTOC"), QStringLiteral("LcColCount"), 0);   // nothing kept yet
    CIndexTocDlg dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // With a 400-pixel viewport, for example, column 0 should be 200 wide. The tolerance of 1
    // covers rounding of odd widths.
    const int half = dialog.List()->viewport()->width() / 2;
    EXPECT_GT(half, 100);
    EXPECT_NEAR(dialog.List()->columnWidth(0), half, 1);
}

TEST(IndexTocDialog, UseCurrentSaysWhyWhenTheWorkspaceHasNoFolderOrNoTable)
{
    QStringList told;
    // The handler records each message's text and answers OK. The previous handler is kept so it
    // can be restored at the end.
    const MessageBoxHandler previous = SetMessageBoxHandler([&](const MessageBoxRequest& r) {
        told << r.text;
        return QMessageBox::Ok;
    });
    CIndexTocDlg dialog(nullptr);
    dialog.AddDroppedFile(QStringLiteral("Kept.wkf"));
    // The application-wide table is reset, so it has no folder, which the first message reports.
    AppIndexToc().Reset();
    dialog.UseCurrent();   // a workspace never saved: said so, and the list the author built stays
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral("not been saved")));
    // The single row added before is still there, so a refused Use Current leaves the list alone.
    EXPECT_EQ(dialog.Toc().Items().size(), 1u);

    QTemporaryDir dir;
    // Loading a path inside an empty temporary folder gives the table a folder but no Index.TOC
    // file in it.
    AppIndexToc().Load(dir.filePath(QStringLiteral("Lesson.wkf")));   // a folder without a table
    dialog.UseCurrent();
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[1].contains(QStringLiteral("Index.TOC")));

    AppIndexToc().Reset();
    AppIndexToc().SetFolder(dir.path());
    AppIndexToc().Append(QStringLiteral("One.wkf"), QStringLiteral("first"));
    // With a folder and one entry there is no message. The dialog's list is replaced, not
    // extended: Kept.wkf is gone and only One.wkf remains.
    dialog.UseCurrent();
    EXPECT_EQ(told.size(), 2);
    ASSERT_EQ(dialog.Toc().Items().size(), 1u);
    EXPECT_EQ(dialog.Toc().Items()[0].file, QStringLiteral("One.wkf"));
    // The shared table and the message handler are put back so later tests see neither change.
    AppIndexToc().Reset();
    SetMessageBoxHandler(previous);
}

TEST(DirectoryPicker, StorePathsComeBackWithOneSlash)
{
    // With no initial path given, the tree offers the store's roots. The loop picks the one named
    // PubSub.
    CDirectoryPickerDlg picker(nullptr, {});
    QTreeWidgetItem* pubsub = nullptr;
    for (int i = 0; i < picker.Tree()->topLevelItemCount(); ++i)
        if (picker.Tree()->topLevelItem(i)->text(0) == QLatin1String("PubSub"))
            pubsub = picker.Tree()->topLevelItem(i);
    ASSERT_TRUE(pubsub);
    picker.Tree()->setCurrentItem(pubsub);
    picker.accept();
    // The chosen path is the store prefix, one slash, then the root's name.
    EXPECT_EQ(picker.ChosenPath(), QStringLiteral("Kestrun:/PubSub"));
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("a/b"));
    // For a local initial path, accepting without any change returns that folder as an absolute
    // path.
    CDirectoryPickerDlg local(nullptr, dir.filePath(QStringLiteral("a/b")));
    local.accept();
    EXPECT_EQ(local.ChosenPath(), QDir(dir.filePath(QStringLiteral("a/b"))).absolutePath());
}

// A deep initial path inside a folder of many folders held the window for seconds: every folder
// item loaded the style's folder picture from its files again.
TEST(DirectoryPicker, FoldersOfALargeFolderShareOneLoadedPicture)
{
    QTemporaryDir dir;
    for (int i = 0; i < 300; ++i)
        QDir(dir.path()).mkpath(QStringLiteral("many/f%1/deep").arg(i, 3, 10, QLatin1Char('0')));
    // The picker expands down to the initial path and makes its last folder the current item.
    CDirectoryPickerDlg picker(nullptr, dir.filePath(QStringLiteral("many/f150/deep")));
    QTreeWidgetItem* deep = picker.Tree()->currentItem();
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->text(0), QStringLiteral("deep"));
    QTreeWidgetItem* many = deep->parent()->parent();
    ASSERT_EQ(many->childCount(), 300);
    // Equal cache keys mean the icons share one pixmap source. Every sibling, and the nested item
    // too, must match the parent's key.
    const qint64 picture = many->icon(0).cacheKey();
    for (int i = 0; i < many->childCount(); ++i)
        ASSERT_EQ(many->child(i)->icon(0).cacheKey(), picture) << i;
    EXPECT_EQ(deep->icon(0).cacheKey(), picture);
}

TEST(NetworkMounts, SharesServersAndMountPointsOfTheMountsTable)
{
    // Each case gives one table line and the mount expected from it, if any.
    struct {
        const char* line;
        const char* share;   // nullptr: not a network mount
        const char* server;
        const char* mountPoint;
    } cases[] = {
        {"nas:/export/media /mnt/media nfs4 rw,relatime 0 0", "export/media", "nas", "/mnt/media"},
        {"nas:/ /mnt/nasroot nfs rw 0 0", "/", "nas", "/mnt/nasroot"},
        {"[fd00::5]:/srv /mnt/v6 nfs4 rw 0 0", "srv", "[fd00::5]", "/mnt/v6"},
        {"//fileserver/team /mnt/team cifs rw 0 0", "team", "fileserver", "/mnt/team"},
        {"//fs2/Our\\040Docs /mnt/our\\040docs smb3 rw 0 0", "Our Docs", "fs2", "/mnt/our docs"},
        {"ann@box:/home/ann /home/me/box fuse.sshfs rw 0 0", "home/ann", "ann@box", "/home/me/box"},
        {"hostshare /mnt/host 9p rw 0 0", "hostshare", "9p", "/mnt/host"},
        {"back\\134slash:/x /mnt/tab\\011and\\012line nfs rw 0 0", "x", "back\\slash", "/mnt/tab\tand\nline"},
        {"/dev/sda1 / ext4 rw 0 0", nullptr, nullptr, nullptr},
        {"tmpfs /run tmpfs rw 0 0", nullptr, nullptr, nullptr},
        {"fuse.sshfs", nullptr, nullptr, nullptr},
        {"nas:/x relative nfs rw 0 0", nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // A newline is appended, so each case parses as a complete table line.
        const std::vector<NetworkMount> mounts = ParseNetworkMounts(QByteArray(c.line) + '\n');
        if (!c.share) {
            EXPECT_TRUE(mounts.empty()) << c.line;
            continue;
        }
        ASSERT_EQ(mounts.size(), 1u) << c.line;
        EXPECT_EQ(mounts[0].share, QString::fromUtf8(c.share)) << c.line;
        EXPECT_EQ(mounts[0].server, QString::fromUtf8(c.server)) << c.line;
        EXPECT_EQ(mounts[0].mountPoint, QString::fromUtf8(c.mountPoint)) << c.line;
    }
}

// Network file systems get roots of their own, before the local ones, in the mounts table's order.
TEST(DirectoryPicker, NetworkMountsAreRootsThatListTheirFolders)
{
    QTemporaryDir dir;
    const QString nfs = dir.filePath(QStringLiteral("nfs mnt"));
    const QString cifs = dir.filePath(QStringLiteral("cifs"));
    QDir(nfs).mkpath(QStringLiteral("Charts"));
    QDir(nfs).mkpath(QStringLiteral("Layouts"));
    QDir(cifs).mkpath(QStringLiteral("sub"));
    // The mount point holds a space, so it is written escaped, as in the kernel's table, and must
    // be decoded to match nfs below.
    const QString escapedNfs = QString(nfs).replace(QLatin1Char(' '), QLatin1String("\\040"));
    QFile table(dir.filePath(QStringLiteral("mounts")));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write(QStringLiteral("nas:/export/media %1 nfs4 rw,relatime,vers=4.2 0 0\n"
                               "/dev/sda1 %2 ext4 rw,relatime 0 0\n"
                               "//fileserver/team %3 cifs rw,vers=3.1.1 0 0\n")
                    .arg(escapedNfs, dir.path(), cifs).toUtf8());
    table.close();
    // The picker reads the mounts file while it is built, so the override must be set before
    // construction. It is set back to /proc/self/mounts right after, so later pickers read the
    // real table.
    CDirectoryPickerDlg::SetMountsFile(table.fileName());
    CDirectoryPickerDlg picker(nullptr, cifs + QStringLiteral("/sub"));
    CDirectoryPickerDlg::SetMountsFile(QStringLiteral("/proc/self/mounts"));

    QStringList roots;
    for (int i = 0; i < picker.Tree()->topLevelItemCount(); ++i)
        roots << picker.Tree()->topLevelItem(i)->text(0);
    // Roots are labelled "share on server (mount point)". The two network mounts come first in
    // table order, the ext4 line gives no network root, and "File System (/)" follows.
    ASSERT_EQ(roots.mid(0, 3).join(QLatin1Char('|')).toStdString(),
              QStringLiteral("export/media on nas (%1)|team on fileserver (%2)|File System (/)")
                  .arg(nfs, cifs).toStdString());
    QTreeWidgetItem* nfsRoot = picker.Tree()->topLevelItem(0);
    EXPECT_EQ(picker.PathOf(nfsRoot), nfs);
    EXPECT_EQ(picker.PathOf(picker.Tree()->topLevelItem(1)), cifs);
    // Network roots use the style's network-drive icon.
    EXPECT_EQ(nfsRoot->icon(0).cacheKey(), StandardIcon(QStyle::SP_DriveNetIcon).cacheKey());
    // Before expansion, a network root holds one placeholder child named Dummy, so an expand arrow
    // shows without the folder being listed.
    ASSERT_EQ(nfsRoot->childCount(), 1);
    EXPECT_EQ(nfsRoot->child(0)->text(0), QStringLiteral("Dummy"));

    // Expanding replaces the placeholder with the mount's real folders, and their paths are built
    // from the mount point.
    nfsRoot->setExpanded(true);
    QStringList folders;
    for (int i = 0; i < nfsRoot->childCount(); ++i)
        folders << nfsRoot->child(i)->text(0);
    EXPECT_EQ(folders, (QStringList{QStringLiteral("Charts"), QStringLiteral("Layouts")}));
    EXPECT_EQ(picker.PathOf(nfsRoot->child(0)), nfs + QStringLiteral("/Charts"));

    // A local initial path is still walked from the file system's root.
    picker.accept();
    // Accepting without a change returns the initial path as given.
    EXPECT_EQ(picker.ChosenPath(), cifs + QStringLiteral("/sub"));
}

TEST(ImageExport, EveryWritableFormatOpensInImageMagick)
{
    // identify and convert come from the test support lookup. Without identify, the test cannot
    // check the files.
    const QString identify = tq::test::findProgram(QStringLiteral("identify"));
    ASSERT_FALSE(identify.isEmpty());
    QWidget window;
    window.setWindowTitle(QStringLiteral("Chart1"));
    window.resize(37, 21);   // odd sizes catch row padding faults
    window.setStyleSheet(QStringLiteral("background: #3060c0"));
    window.show();
    QTemporaryDir dir;
    // The extension alone picks the format, in any letter case: a.Jpg is written as JPEG.
    struct { const char* file; const char* format; } cases[] = {
        {"a.bmp", "BMP"}, {"a.Jpg", "JPEG"}, {"a.pcx", "PCX"}, {"a.png", "PNG"}, {"a.tif", "TIFF"}, {"a.tga", "TGA"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        // The third argument asks for no caption band, so the file should be exactly the window's
        // grab.
        ASSERT_TRUE(ExportWindowImageTo(&window, path, true, false)) << c.file;
        QProcess p;
        // With -regard-warnings, a warning from the reader counts as failure. The format string
        // prints the format and the size, for example "PNG 37x21".
        p.start(identify, {QStringLiteral("-regard-warnings"), QStringLiteral("-format"), QStringLiteral("%m %wx%h"), path});
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 0) << c.file << p.readAllStandardError().toStdString();
        // Qt writes version 3 bitmaps ("BMP3").
        const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed().replace(QStringLiteral("BMP3"), QStringLiteral("BMP"));
        // The expected size is taken from the window's grab, since that is the image that was
        // exported.
        EXPECT_EQ(out, QStringLiteral("%1 %2x%3").arg(QLatin1String(c.format)).arg(window.grab().width()).arg(window.grab().height()))
            << c.file;
    }
    // The pixels survive the writers of our own.
    const QImage original = window.grab().toImage().convertToFormat(QImage::Format_RGB888);
    QProcess convert;
    // The PCX file is converted to PNG by the external tool. Qt reads the PNG back, so the writer
    // is checked by an independent reader.
    convert.start(tq::test::findProgram(QStringLiteral("convert")),
                  {dir.filePath(QStringLiteral("a.pcx")), dir.filePath(QStringLiteral("back.png"))});
    ASSERT_TRUE(convert.waitForFinished(20000));
    const QImage back = QImage(dir.filePath(QStringLiteral("back.png"))).convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(back.size(), original.size());
    int differing = 0;
    for (int y = 0; y < back.height(); ++y)
        for (int x = 0; x < back.width(); ++x)
            if (back.pixel(x, y) != original.pixel(x, y)) {
                // Only the first differing pixel is reported, to keep the output short. The count
                // shows how many differ.
                if (!differing)
                    ADD_FAILURE() << x << "," << y << " " << std::hex << back.pixel(x, y) << " " << original.pixel(x, y);
                ++differing;
            }
    EXPECT_EQ(differing, 0);
}

TEST(ImageExport, RefusedAndUnavailableFormatsSaySo)
{
    QWidget window;
    window.resize(20, 20);
    QTemporaryDir dir;
    MessageBoxRecorder boxes;
    // GIF is refused as unsupported, and WMF is told to be a metafile format. Neither leaves a
    // file behind.
    EXPECT_FALSE(ExportWindowImageTo(&window, dir.filePath(QStringLiteral("a.gif")), true, false));
    EXPECT_FALSE(ExportWindowImageTo(&window, dir.filePath(QStringLiteral("a.wmf")), true, false));
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Unsupported Export format."));
    EXPECT_TRUE(boxes.boxes[1].text.contains(QStringLiteral("metafiles")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.gif"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.wmf"))));
}

// The export's own save dialog, JPEG selected as it opens: the name typed into it and Return
// decide the file and its format.
TEST(ImageExport, TheTypedExtensionChoosesTheFormat)
{
    const QString identify = tq::test::findProgram(QStringLiteral("identify"));
    ASSERT_FALSE(identify.isEmpty());
    QWidget window;
    window.setWindowTitle(QStringLiteral("Chart1"));
    window.resize(40, 30);
    window.show();
    const struct { const char* typed; const char* written; const char* format; } cases[] = {
        {"shot.png", "shot.png", "PNG"},
        {"shot.abc", nullptr, nullptr},   // refused, nothing written
        {"shot", "shot.jpg", "JPEG"},
        {"shot.TGA", "shot.TGA", "TGA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QTemporaryDir dir;
        MessageBoxRecorder boxes;
        QString selected;
        // The timer fires inside the export's modal file dialog. It records the filter selected at
        // open, points the dialog at this case's folder, then types the name and presses Return.
        QTimer::singleShot(0, [&] {
            auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(files, nullptr);
            selected = files->selectedNameFilter();
            files->setDirectory(dir.path());
            auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setFocus();
            QTest::keyClicks(name, QString::fromLatin1(c.typed));
            QTest::keyClick(name, Qt::Key_Return);
            if (files->isVisible())
                files->reject();   // Return did not end it: the check below fails
        });
        // Cases read from the table: "shot" gets .jpg from the JPEG filter, "shot.TGA" keeps its
        // extension and letter case, and "shot.abc" is refused with a box.
        ExportWindowImage(&window, QStringLiteral("Export Chart"), true, false);
        EXPECT_TRUE(selected.startsWith(QStringLiteral("JPEG"))) << selected.toStdString();
        const QStringList written = QDir(dir.path()).entryList(QDir::Files);
        if (!c.written) {
            EXPECT_TRUE(written.isEmpty()) << written.join(' ').toStdString();
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Unsupported Export format."));
            continue;
        }
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(written.join(' ').toStdString(), c.written);
        // If the folder does not hold exactly the expected file, there is nothing to identify. The
        // check above has already reported it.
        if (written != QStringList{QString::fromLatin1(c.written)})
            continue;
        QProcess p;
        p.start(identify, {QStringLiteral("-regard-warnings"), QStringLiteral("-format"), QStringLiteral("%m"),
                           dir.filePath(QString::fromLatin1(c.written))});
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QString::fromLatin1(c.format));
    }
}

TEST(ImageExport, CaptionBandIsAsWideAsItsLine)
{
    // The maker flag is process-wide, so it is saved here and restored at the end for later tests.
    const int kept = g_Brand.MakerFlag;
    g_Brand.MakerFlag = 0;   // a re-labelled program: the band is drawn
    QWidget window;
    window.setWindowTitle(QStringLiteral("A rather long chart caption for a narrow window"));
    window.resize(30, 40);
    const QImage shot = window.grab().toImage();
    const QImage banded = CaptureWindowImage(&window, false, false);
    // The caption is longer than the 30-pixel window is wide, so the band widens the image as well
    // as adding height.
    EXPECT_GT(banded.width(), shot.width());
    EXPECT_GT(banded.height(), shot.height());
    // Asking for no caption gives the plain grab even while the flag would draw a band.
    EXPECT_EQ(CaptureWindowImage(&window, true, false).size(), shot.size());
    g_Brand.MakerFlag = kept;
}

// The band is drawn only while the brand's maker flag is clear; the maker's own program (the flag
// set, as it always is at run time) exports the window as it is.
TEST(ImageExport, CaptionBandOnlyWhileTheMakerFlagIsClear)
{
    const int kept = g_Brand.MakerFlag;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Chart1"));
    window.resize(200, 120);
    const QSize shot = window.grab().size();
    // Only the case with the flag clear and captions allowed is banded. Each other combination
    // leaves the height equal to the grab's.
    const struct { int makerFlag; bool noCaption; bool banded; } cases[] = {
        {1, false, false}, {0, false, true}, {0, true, false}, {1, true, false},
    };
    for (const auto& c : cases) {
        g_Brand.MakerFlag = c.makerFlag;
        const QImage image = CaptureWindowImage(&window, c.noCaption, false);
        EXPECT_EQ(image.height() > shot.height(), c.banded) << c.makerFlag << c.noCaption;
    }
    g_Brand.MakerFlag = kept;
}

// A window in its frame is exported with the frame's caption bar above it (its title, as the
// user sees it), unless the caller asks for no caption or the whole window; the maker's own
// program (the maker flag set, as at run time) does so too.
TEST(ImageExport, AFramedWindowIsExportedWithItsFramesCaption)
{
    const int kept = g_Brand.MakerFlag;
    // Here the flag is set, so any band must come from the frame's caption and not from the
    // branded band.
    g_Brand.MakerFlag = 1;
    QMdiArea area;
    area.resize(500, 400);
    auto* view = new QWidget;
    view->setAutoFillBackground(true);
    view->resize(240, 120);
    QMdiSubWindow* frame = area.addSubWindow(view);
    frame->setWindowTitle(QStringLiteral("NYSE:IBM,1"));
    area.show();
    frame->show();
    frame->resize(300, 200);
    QCoreApplication::processEvents();
    // The caption height comes from the frame's style. It is used as the expected band height and
    // as the strip to grab.
    const int caption = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame);
    ASSERT_GT(caption, 0);
    const QPoint at = view->mapTo(frame, QPoint(0, 0));
    // The view must sit at least a caption's height below the frame's top, so that the strip above
    // it lies inside the frame.
    ASSERT_GE(at.y(), caption);

    QTemporaryDir dir;
    auto exported = [&](const QString& name, bool noCaption, bool wholeWindow) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(ExportWindowImageTo(view, path, noCaption, wholeWindow));
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    };
    const QImage shown = exported("ibm.png", false, false);
    // For a 240 by 120 view, the file is 240 wide and 120 plus the caption height tall.
    ASSERT_EQ(shown.size(), QSize(view->width(), view->height() + caption));
    // The band is what the frame shows right above the window: its caption bar, not blank.
    const QImage band = shown.copy(0, 0, shown.width(), caption);
    // The strip grabbed is the one right above the view, as wide as the view, not the frame's full
    // title bar.
    const QImage bar = frame->grab(QRect(at.x(), at.y() - caption, view->width(), caption))
                           .toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(band, bar);
    QSet<QRgb> colours;
    for (int y = 0; y < band.height(); ++y)
        for (int x = 0; x < band.width(); ++x)
            colours.insert(band.pixel(x, y));
    // More than two colours show drawn content, such as text or decoration, and not a flat fill.
    EXPECT_GT(colours.size(), 2);
    EXPECT_EQ(shown.copy(0, caption, view->width(), view->height()),
              view->grab().toImage().convertToFormat(QImage::Format_RGB32));
    // Another caption, another band.
    frame->setWindowTitle(QStringLiteral("X"));
    QCoreApplication::processEvents();
    // Changing the title must change the band's pixels, so the band is drawn from the current
    // caption.
    EXPECT_NE(exported("x.png", false, false).copy(0, 0, shown.width(), caption), band);
    // Without the caption, or asked for the whole window, the window alone.
    EXPECT_EQ(exported("plain.png", true, false).size(), view->size());
    EXPECT_EQ(exported("whole.png", false, true).size(), view->size());
    g_Brand.MakerFlag = kept;
}

TEST(RoomChooser, OkNeedsAChosenRoom)
{
    // With no rooms, accept leaves the dialog unaccepted.
    CRoomChooserDlg empty(nullptr, {});
    empty.accept();
    EXPECT_NE(empty.result(), QDialog::Accepted);   // no rooms: OK does nothing
    CRoomChooserDlg dialog(nullptr, {{nullptr, QStringLiteral("Traders")}, {nullptr, QString()},
                                     {nullptr, QStringLiteral("Options")}});
    // The nameless room at index 1 is not offered, so the list shows Traders and Options.
    ASSERT_EQ(dialog.List()->count(), 2);   // a room without a name is not offered
    dialog.accept();
    // An accept with no row chosen leaves Chosen at -1.
    EXPECT_EQ(dialog.Chosen(), -1);
    dialog.List()->setCurrentRow(1);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // List row 1 is Options, which is index 2 in the given rooms because the nameless one was
    // skipped. Chosen maps back to the given index.
    EXPECT_EQ(dialog.Chosen(), 2);
}

TEST(PublishingDialogs, UseDefaultsDisablesTheCustomFieldsButKeepsThem)
{
    // The preferences are reset, so the values stored by earlier tests do not leak in.
    g_AppPreferences = CAppPreferences();
    g_AppPreferences.PublishingUseDefaults = 1;
    CPublishingPrefsDlg dialog(nullptr);
    auto* server = dialog.findChild<QLineEdit*>(QStringLiteral("1049"));
    ASSERT_TRUE(server);
    EXPECT_FALSE(server->isEnabled());
    // The field is disabled but can still be set from code. The test shows its text is kept even
    // while defaults are in use.
    server->setText(QStringLiteral("  pics.example.org "));
    dialog.findChild<QLineEdit*>(QStringLiteral("1574"))->setText(QStringLiteral("charts"));
    dialog.accept();
    // The server is stored trimmed, and using defaults stays on.
    EXPECT_EQ(g_AppPreferences.PublishingServer, QStringLiteral("pics.example.org"));
    EXPECT_EQ(g_AppPreferences.PublishingUseDefaults, 1);
    g_AppPreferences.PublishingUseDefaults = 0;
    EXPECT_EQ(PublishedImageAddress(QStringLiteral("Day")), QStringLiteral("http://www.pics.example.org/charts/Day.jpg"));
}

TEST(PublishingDialogs, ThePasswordGivenIsUsedForTheRestOfTheSession)
{
    // With no secret service (as here) nothing outlives the session, but the password the user
    // typed is what the next publish sends, and what the dialog shows when opened again.
    g_AppPreferences = CAppPreferences();
    g_AppPreferences.PublishingUseDefaults = 0;
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {{" s3cret ", "s3cret"}, {"other", "other"}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        MessageBoxRecorder boxes;
        {
            // The dialog lives in its own scope and is destroyed before the read, so the value
            // outlives it.
            CPublishingPrefsDlg dialog(nullptr);
            dialog.findChild<QLineEdit*>(QStringLiteral("1166"))->setText(QString::fromLatin1(c.typed));
            dialog.accept();
        }
        EXPECT_EQ(g_AppPreferences.LoadPublishingPassword(), QString::fromLatin1(c.kept));
        CPublishingPrefsDlg again(nullptr);
        // A dialog opened again shows the password kept for the session.
        EXPECT_EQ(again.findChild<QLineEdit*>(QStringLiteral("1166"))->text(), QString::fromLatin1(c.kept));
        // The password is never written to the profile, in any case.
        EXPECT_FALSE(HasProfileEntry("AppPreferences", "PublishingPassword"));
    }
}
