// The notepad: its "[Notepad]" record read and written, damaged records read without harm, a
// note that cannot be written reported, the format bar's sizes, and a note written with the
// window's own commands saved into a workspace and found unchanged after reopening.

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontDialog>
#include <QFontInfo>
#include <QCoreApplication>
#include <QLineEdit>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "no_printer.h"
#include "app/app_commands.h"
#include "framework/base_frame.h"
#include "framework/command_target.h"
#include "framework/doc_template.h"
#include "util/color_math.h"
#include "util/draw_helpers.h"
#include "util/message_boxes.h"
#include "framework/workspace_file.h"
#include "host/notepad_doc.h"
#include "host/notepad_format_bar.h"
#include "host/notepad_install.h"
#include "host/notepad_view.h"
#include "util/record_section.h"

namespace {

QByteArray Write(CWordPadDoc& doc)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    doc.Serialize(buf, true);
    return buf.data();
}

void Read(CWordPadDoc& doc, const QByteArray& bytes)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    doc.Serialize(buf, false);
}

QByteArray Record(const QByteArray& keys, const QByteArray& rtf, const QByteArray& after = "[/Notepad]\n")
{
    return "[Notepad]\nFileVersion=1.05\n" + keys + "RichTextLen=" + QByteArray::number(rtf.size()) + "\n" + rtf + after;
}

TEST(NotepadRecord, WritesTheLinesInOrderWithTheCountedPayload)
{
    CWordPadDoc doc;
    doc.SetTitle("Plan");
    doc.SetTitleHidden(true);
    doc.SetToolbarHidden(true);
    doc.SetBackgroundColor(255);
    QTextCursor c(doc.TextDocument());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText("Buy low", bold);
    const QByteArray out = Write(doc);

    const QByteArray head = "[Notepad]\nFileVersion=1.05\nTitle=Plan\nHideTitle=Yes\nHideToolbar=Yes\nBG=255\n"
                            "WpRect=0,0,0,0\nWndPlacement=\nRichTextLen=";
    ASSERT_TRUE(out.startsWith(head)) << out.toStdString();
    const qsizetype lenEnd = out.indexOf('\n', head.size());
    const int n = out.mid(head.size(), lenEnd - head.size()).toInt();
    const QByteArray payload = out.mid(lenEnd + 1, n);
    EXPECT_TRUE(payload.startsWith("{\\rtf1"));
    EXPECT_TRUE(payload.endsWith("}"));
    // The closing line follows the last payload byte at once.
    EXPECT_EQ(out.mid(lenEnd + 1 + n), "[/Notepad]\n");

    CWordPadDoc back;
    EXPECT_TRUE(ReadSectionWhole(out, [&](QIODevice& section) { back.Serialize(section, false); }));
    EXPECT_EQ(back.GetTitle(), "Plan");
    EXPECT_TRUE(back.IsTitleHidden());
    EXPECT_TRUE(back.IsToolbarHidden());
    EXPECT_EQ(back.BackgroundColor(), 255u);
    EXPECT_EQ(back.TextDocument()->toPlainText(), "Buy low");
    EXPECT_EQ(back.TextDocument()->begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
    EXPECT_TRUE(back.LastReadProblem().isEmpty());
}

TEST(NotepadRecord, ReadsDamagedAndUnusualRecordsWithoutHarm)
{
    const QByteArray rtf = "{\\rtf1 hello}";
    const struct {
        const char* name;
        QByteArray input;
        QString text;
        bool titleHidden;
        uint32_t bg;
        bool problem;
        int boxes;
        QString title;
    } cases[] = {
        {"unset colour reads back unset", Record("BG=4294967295\n", rtf), "hello", false, kNotepadNoColor, false, 0, "Note1"},
        {"keys in any case", Record("hidetitle=yes\nbg=65280\ntitle=low\n", rtf), "hello", true, 65280, false, 0, "low"},
        {"header case counts", "[notepad]\nTitle=X\n", "", false, kNotepadNoColor, false, 1, "Note1"},
        {"empty line ends the record", "[Notepad]\n\nTitle=Late\nRichTextLen=3\nabc[/Notepad]\n", "", false,
         kNotepadNoColor, false, 0, "Note1"},
        {"zero length keeps no text", Record("", ""), "", false, kNotepadNoColor, false, 0, "Note1"},
        {"negative length keeps no text", "[Notepad]\nRichTextLen=-50\nTitle=After\n[/Notepad]\n", "", false,
         kNotepadNoColor, true, 1, "After"},
        {"length past the end reads what is there",
         "[Notepad]\nRichTextLen=2000000000\n{\\rtf1 cut sh", "cut sh", false, kNotepadNoColor, true, 1, "Note1"},
        {"payload without line end", Record("", "{\\rtf1 x}", "[/Notepad]"), "x", false, kNotepadNoColor, false, 0, "Note1"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        MessageBoxRecorder boxes;
        CWordPadDoc doc;
        doc.SetTitle("Note1");
        Read(doc, tc.input);
        EXPECT_EQ(doc.TextDocument()->toPlainText(), tc.text);
        EXPECT_EQ(doc.IsTitleHidden(), tc.titleHidden);
        EXPECT_EQ(doc.BackgroundColor(), tc.bg);
        EXPECT_EQ(!doc.LastReadProblem().isEmpty(), tc.problem);
        EXPECT_EQ(int(boxes.boxes.size()), tc.boxes);
        EXPECT_EQ(doc.GetTitle(), tc.title);
    }
}

TEST(NotepadRecord, ANoteThatCannotBeWrittenIsAnErrorNotAnEmptyNote)
{
    MessageBoxRecorder boxes;
    CWordPadDoc doc;
    doc.SetText("keep me");
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    doc.Serialize(readOnly, true);
    EXPECT_TRUE(doc.LastWriteFailed());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(doc.TextDocument()->toPlainText(), "keep me");

    // A fresh, healthy write clears the failure.
    Write(doc);
    EXPECT_FALSE(doc.LastWriteFailed());
}

TEST(NotepadFormatBar, SizeTexts)
{
    const struct {
        const char* text;
        int twips;
        const char* error;
    } cases[] = {
        {"10.5", 210, ""}, {" 12 ", 240, ""}, {"", -1, ""}, {"\t", -1, ""}, {"1638", 32760, ""},
        {"0.5", 10, "The number must be between 1 and 1638."},
        {"1639", 32780, "The number must be between 1 and 1638."},
        {"-3", 0, "The number must be between 1 and 1638."},
        {"abc", -2, "This is not a valid number."}, {"12x", -2, "This is not a valid number."},
        {".", -2, "This is not a valid number."},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.text);
        EXPECT_EQ(SizeTextToTwips(tc.text), tc.twips);
        EXPECT_EQ(SizeTextError(tc.text), QString::fromLatin1(tc.error));
    }
    EXPECT_EQ(TwipsToSizeText(210), "10.5");
    EXPECT_EQ(TwipsToSizeText(200), "10");
    EXPECT_EQ(TwipsToSizeText(-1), "");
}

TEST(NotepadFormatBar, CombosAreFortyEightAndTenAverageCharactersWide)
{
    CNotepadFormatBar bar(nullptr, nullptr);
    const int average = bar.fontMetrics().averageCharWidth();
    EXPECT_EQ(bar.FaceCombo()->width(), 48 * average);
    EXPECT_EQ(bar.SizeCombo()->width(), 10 * average);
}

// A face item: the scalable-face mark in its first 16 pixels, nothing up to pixel 22, the name
// from there on; at least 15 pixels high.
TEST(NotepadFormatBar, FaceItemsShowTheMarkAndTheNameTwentyTwoPixelsIn)
{
    CFontNameCombo combo;
    combo.clear();
    combo.addItem(QStringLiteral("WWWW"));
    combo.resize(200, combo.sizeHint().height());
    QStyleOptionViewItem option;
    option.initFrom(combo.view());
    option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    const QModelIndex index = combo.model()->index(0, 0);
    const QSize size = combo.itemDelegate()->sizeHint(option, index);
    EXPECT_GE(size.height(), 15);
    option.rect = QRect(QPoint(0, 0), size);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    {
        QPainter painter(&image);
        combo.itemDelegate()->paint(&painter, option, index);
    }
    const QRgb base = option.palette.color(QPalette::Base).rgb();
    auto inked = [&](int from, int to) {
        for (int x = from; x < to; ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixel(x, y) != base)
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(0, 16));
    EXPECT_FALSE(inked(16, 22));
    EXPECT_TRUE(inked(22, size.width()));
}

// A colour entry: its swatch from 5 to 45 pixels into the entry, its name from 50 pixels on.
TEST(NotepadColorMenu, EntriesShowTheirSwatchFromFiveToFortyFivePixels)
{
    CNotepadColorMenu menu;
    menu.adjustSize();
    const QImage image = menu.grab().toImage();
    for (QAction* action : menu.actions()) {
        if (action->text() != QLatin1String("Red") && action->text() != QLatin1String("Blue"))
            continue;
        const QColor colour = ColorFromRef(CNotepadColorMenu::ColorOf(action->data().toInt()));
        const QRect entry = menu.actionGeometry(action);
        const int y = entry.center().y();
        SCOPED_TRACE(action->text().toStdString());
        EXPECT_NE(QColor(image.pixel(entry.left() + 3, y)), colour);
        EXPECT_EQ(QColor(image.pixel(entry.left() + 7, y)), colour);
        EXPECT_EQ(QColor(image.pixel(entry.left() + 42, y)), colour);
        EXPECT_NE(QColor(image.pixel(entry.left() + 47, y)), colour);
        EXPECT_GE(entry.width(), QFontMetrics(menu.font()).horizontalAdvance(action->text()) + 50);
    }
}

class NotepadWindowTest : public ::testing::Test {
protected:
    NotepadWindowTest() : manager(&area)
    {
        InstallNotepadWindow();
        area.resize(900, 700);
        area.show();
    }
    ~NotepadWindowTest() override
    {
        for (CBaseDoc* doc : manager.AllDocuments())
            delete doc;
    }
    static CWordPadView* ViewOf(CBaseDoc* doc)
    {
        return doc->Frames().isEmpty() ? nullptr : qobject_cast<CWordPadView*>(doc->Frames()[0]->widget());
    }

    // A new note's view in the active window, or nullptr.
    CWordPadView* NewNoteView()
    {
        CBaseDoc* doc = manager.Template(DocKind::Notepad)->OpenDocumentFile(QString());
        CWordPadView* view = doc ? ViewOf(doc) : nullptr;
        area.activateWindow();
        QCoreApplication::processEvents();
        return view;
    }

    // The note's editor with the text typed into it and all of it selected.
    static QTextEdit* TypedAndSelected(CWordPadView* view, const char* text)
    {
        QTextEdit* edit = view->Editor();
        edit->setFocus();
        QTest::keyClicks(edit, text);
        edit->selectAll();
        return edit;
    }

    QMdiArea area;
    CDocManager manager;
};

TEST_F(NotepadWindowTest, AFormattedNoteComesBackUnchangedFromASavedWorkspace)
{
    auto* doc = qobject_cast<CWordPadDoc*>(manager.Template(DocKind::Notepad)->OpenDocumentFile(QString()));
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(qobject_cast<CChildFrame*>(doc->Frames().value(0)), nullptr);
    CWordPadView* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    QCoreApplication::processEvents();
    QTextEdit* edit = view->Editor();
    edit->setFocus();
    // A new note shows its default face and size in the bar.
    EXPECT_EQ(view->FormatBar()->SizeCombo()->currentText(), "10");
    EXPECT_EQ(view->FormatBar()->FaceCombo()->currentText(), "Times New Roman");

    // Typed as a user does: plain words, then bold red, then a centred second paragraph.
    QTest::keyClicks(edit, "Buy ");
    view->OnCmdMsg(CNotepadFormatBar::kBold, nullptr);
    view->ApplyColor(CNotepadColorMenu::kFirstId + 9, 1);   // Red
    QTest::keyClicks(edit, "now");
    view->OnCmdMsg(CNotepadFormatBar::kBold, nullptr);
    QTest::keyClick(edit, Qt::Key_Return);
    view->OnCmdMsg(CNotepadFormatBar::kCenter, nullptr);
    view->FormatBar()->SizeCombo()->setEditText("10.5");
    view->FormatBar()->CommitSize();
    QTest::keyClicks(edit, "or later");
    view->ApplyColor(CNotepadColorMenu::kFirstId + 11, 0);  // Yellow background
    CWordPadView::SetPropertiesPrompt([](QWidget*, QString* title) {
        *title = "Trading plan";
        return true;
    });
    view->OnCmdMsg(CWordPadView::ID_PROPERTIES, nullptr);
    CWordPadView::SetPropertiesPrompt({});
    view->OnCmdMsg(CWordPadView::ID_TITLE_BAR, nullptr);
    EXPECT_TRUE(doc->IsModified());
    const QString before = doc->TextDocument()->toHtml();
    doc->Frames()[0]->setGeometry(20, 30, 400, 300);

    QTemporaryDir dir;
    const QString path = dir.filePath("note.wkf");
    MessageBoxRecorder boxes;
    ASSERT_TRUE(WriteWorkspace(path, false));
    delete doc;
    ASSERT_TRUE(ReadWorkspace(path, false));
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.boxes.empty());

    const auto docs = manager.Template(DocKind::Notepad)->Documents();
    ASSERT_EQ(docs.size(), 1);
    auto* back = qobject_cast<CWordPadDoc*>(docs[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetTitle(), "Trading plan");
    EXPECT_TRUE(back->IsTitleHidden());
    EXPECT_EQ(back->BackgroundColor(), MakeColorRef(255, 255, 0));
    EXPECT_EQ(back->TextDocument()->toPlainText(), "Buy now\nor later");
    EXPECT_EQ(back->TextDocument()->toHtml(), before);
    const QTextBlock first = back->TextDocument()->begin();
    QTextCursor at(first);
    at.setPosition(first.position() + 5);
    EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(at.charFormat().foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(first.next().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QTextCursor second(first.next());
    second.movePosition(QTextCursor::Right);
    EXPECT_EQ(second.charFormat().fontPointSize(), 10.5);
    CWordPadView* backView = ViewOf(back);
    ASSERT_NE(backView, nullptr);
    EXPECT_EQ(backView->Editor()->palette().color(QPalette::Base), QColor(255, 255, 0));
    EXPECT_EQ(back->Frames()[0]->geometry(), QRect(20, 30, 400, 300));
    EXPECT_FALSE(back->IsModified());
}

// Font... opens on the font the note shows: for a face this machine only substitutes (a note
// written in "Courier"), OK without a choice keeps the face, and another size keeps it too.
TEST_F(NotepadWindowTest, FontDialogKeepsAFaceTheMachineOnlySubstitutes)
{
    const struct {
        const char* name;
        int addPoints;   // 0: OK as the dialog opened
    } cases[] = {{"unchanged", 0}, {"bigger", 8}};
    for (const auto& c : cases) {
        auto* doc = qobject_cast<CWordPadDoc*>(manager.Template(DocKind::Notepad)->OpenDocumentFile(QString()));
        ASSERT_NE(doc, nullptr);
        CWordPadView* view = ViewOf(doc);
        ASSERT_NE(view, nullptr);
        QTextEdit* edit = TypedAndSelected(view, "Buy now");
        QTextCharFormat courier;
        courier.setFontFamilies(QStringList{QStringLiteral("Courier")});
        courier.setFontPointSize(10);
        edit->mergeCurrentCharFormat(courier);
        const QString shown = QFontInfo(edit->currentFont()).family();
        ASSERT_NE(shown, QStringLiteral("Courier")) << "the test needs a face this machine only substitutes";
        QString opened;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* fonts = qobject_cast<QFontDialog*>(top); fonts && fonts->isVisible() && opened.isEmpty()) {
                    opened = fonts->currentFont().family();
                    QFont font = fonts->currentFont();
                    font.setPointSize(font.pointSize() + c.addPoints);
                    fonts->setCurrentFont(font);
                    fonts->accept();
                }
        });
        poll.start(10);
        view->OnCmdMsg(CWordPadView::ID_FONT, nullptr);
        poll.stop();
        EXPECT_EQ(opened, shown) << c.name;
        const QTextCharFormat after = edit->textCursor().charFormat();
        EXPECT_EQ(after.fontFamilies().toStringList().value(0), QStringLiteral("Courier")) << c.name;
        EXPECT_EQ(int(after.fontPointSize()), 10 + c.addPoints) << c.name;
    }
}

// The bar's buttons are 23 x 22 pictures with their texts as tool tips, checkable as before; a
// real click on one still formats the note.
TEST_F(NotepadWindowTest, FormatBarButtonsArePicturesThatStillFormatTheNote)
{
    auto* doc = qobject_cast<CWordPadDoc*>(manager.Template(DocKind::Notepad)->OpenDocumentFile(QString()));
    ASSERT_NE(doc, nullptr);
    CWordPadView* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    QCoreApplication::processEvents();
    CNotepadFormatBar* bar = view->FormatBar();
    const struct {
        int id;
        const char* toolTip;
        bool checkable;
    } buttons[] = {
        {CNotepadFormatBar::kBold, "Bold", true},       {CNotepadFormatBar::kItalic, "Italic", true},
        {CNotepadFormatBar::kUnderline, "Underline", true}, {CNotepadFormatBar::kColor, "Color", false},
        {CNotepadFormatBar::kColorBG, "ColorBG", false}, {CNotepadFormatBar::kLeft, "Left", true},
        {CNotepadFormatBar::kCenter, "Center", true},   {CNotepadFormatBar::kRight, "Right", true},
        {CNotepadFormatBar::kBullet, "Bullet Style", true},
    };
    const auto button = [bar](int id) { return qobject_cast<QToolButton*>(bar->widgetForAction(bar->Action(id))); };
    for (const auto& b : buttons) {
        QToolButton* shown = button(b.id);
        ASSERT_NE(shown, nullptr) << b.toolTip;
        EXPECT_FALSE(shown->icon().isNull()) << b.toolTip;
        EXPECT_EQ(shown->toolButtonStyle(), Qt::ToolButtonIconOnly) << b.toolTip;
        EXPECT_EQ(shown->size(), QSize(23, 22)) << b.toolTip;
        EXPECT_EQ(shown->toolTip(), QString::fromLatin1(b.toolTip));
        EXPECT_EQ(shown->isCheckable(), b.checkable) << b.toolTip;
    }

    QTextEdit* edit = TypedAndSelected(view, "Buy now");
    QTest::mouseClick(button(CNotepadFormatBar::kBold), Qt::LeftButton);
    EXPECT_EQ(edit->textCursor().charFormat().fontWeight(), QFont::Bold);
    QTest::mouseClick(button(CNotepadFormatBar::kCenter), Qt::LeftButton);
    EXPECT_EQ(edit->alignment(), Qt::AlignHCenter);
    QTest::mouseClick(button(CNotepadFormatBar::kBullet), Qt::LeftButton);
    EXPECT_NE(edit->textCursor().currentList(), nullptr);
    // The checks follow the selection as they did.
    EXPECT_TRUE(button(CNotepadFormatBar::kBold)->isChecked());
    EXPECT_TRUE(button(CNotepadFormatBar::kCenter)->isChecked());
    EXPECT_FALSE(button(CNotepadFormatBar::kLeft)->isChecked());
}

TEST_F(NotepadWindowTest, ANoteCutShortKeepsItsWindowAndItsFileIsNotWrittenOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cut.wkf");
    const QByteArray bytes = "[Workspace]\nFileVersion=1.00\n[Notepad]\nFileVersion=1.05\nTitle=Plan\n"
                             "RichTextLen=400\n{\\rtf1 Buy at the open, sell";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QStringList items;
    GetWorkspaceHooks() = WorkspaceHooks();
    GetWorkspaceHooks().loadingItem = [&](const QString& text) { items << text; };
    GetWorkspaceHooks().askDamagedSave = [](const QString&) { return DamagedSaveAnswer::Cancel; };
    MessageBoxRecorder boxes;
    ASSERT_TRUE(OpenWorkspaceFile(path));
    QCoreApplication::processEvents();

    // The loading window named the note while it was read.
    EXPECT_TRUE(items.contains("Loading Plan")) << items.join('|').toStdString();
    const auto docs = manager.Template(DocKind::Notepad)->Documents();
    ASSERT_EQ(docs.size(), 1);
    auto* back = qobject_cast<CWordPadDoc*>(docs[0]);
    EXPECT_EQ(back->TextDocument()->toPlainText(), "Buy at the open, sell");
    EXPECT_FALSE(boxes.boxes.empty());   // the user heard that the note was cut
    EXPECT_EQ(CurrentWorkspacePath(), path);
    EXPECT_TRUE(IsCurrentWorkspaceDamaged());
    EXPECT_FALSE(AutoSaveWorkspace());
    EXPECT_FALSE(SaveWorkspace());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
    GetWorkspaceHooks() = WorkspaceHooks();
    SetCurrentWorkspacePath(QString());
}

TEST_F(NotepadWindowTest, PublishToSupportWritesItsMessageThroughTheService)
{
    CBaseDoc* doc = manager.Template(DocKind::Notepad)->OpenDocumentFile(QString());
    ASSERT_TRUE(CAppCommands::Services().setNotepadText);
    CAppCommands::Services().setNotepadText(doc, "Workspace published as X");
    EXPECT_EQ(qobject_cast<CWordPadDoc*>(doc)->TextDocument()->toPlainText(), "Workspace published as X");
}

// Print, and the toolbar's print without a dialog, with no printer installed say that nothing
// was printed and why.
TEST_F(NotepadWindowTest, PrintWithNoPrinterSaysNothingWasPrinted)
{
    auto* doc = qobject_cast<CWordPadDoc*>(manager.Template(DocKind::Notepad)->OpenDocumentFile(QString()));
    doc->SetText("Printed words");
    const struct {
        int id;
        int dialogs;   // Print asks the print dialog first, Print Direct does not
    } commands[] = {{CWordPadView::ID_FILE_PRINT, 1}, {CWordPadView::ID_FILE_PRINT_DIRECT, 0}};
    for (const auto& c : commands) {
        NoPrinterInstalled noPrinter;
        ASSERT_TRUE(ViewOf(doc)->OnCmdMsg(c.id, nullptr));
        EXPECT_EQ(noPrinter.dialogs, c.dialogs) << c.id;
        EXPECT_EQ(noPrinter.Told(), NoPrinterInstalled::NoPrinterText()) << c.id;
    }
}

TEST_F(NotepadWindowTest, PrintsTheNote)
{
    auto* doc = qobject_cast<CWordPadDoc*>(manager.Template(DocKind::Notepad)->OpenDocumentFile(QString()));
    doc->SetText("Printed words");
    QTemporaryDir dir;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("note.pdf"));
    ViewOf(doc)->PrintTo(printer);
    QFile pdf(dir.filePath("note.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
}

TEST_F(NotepadWindowTest, SizeErrorsAreToldAndThePreviousSizeKept)
{
    auto* doc = qobject_cast<CWordPadDoc*>(manager.Template(DocKind::Notepad)->OpenDocumentFile(QString()));
    CWordPadView* view = ViewOf(doc);
    MessageBoxRecorder boxes;
    view->FormatBar()->SizeCombo()->SetTwipSize(240);
    view->FormatBar()->SizeCombo()->setEditText("0.5");
    view->FormatBar()->CommitSize();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "The number must be between 1 and 1638.");
    EXPECT_EQ(view->FormatBar()->SizeCombo()->currentText(), "12");
}

// What is typed into a combo is taken when the focus leaves it for the text, as when Enter is
// pressed: a size or a begun face formats the selection, a text that is no size is told and the
// size shown before comes back, an empty field changes nothing.
TEST_F(NotepadWindowTest, ATypedSizeOrFaceIsTakenWhenTheFocusLeavesTheCombo)
{
    CWordPadView* view = NewNoteView();
    ASSERT_NE(view, nullptr);
    QTextEdit* edit = TypedAndSelected(view, "Buy now");
    CNotepadFormatBar* bar = view->FormatBar();
    const QString face = bar->FaceCombo()->currentText();
    QString other;
    for (int i = 0; i < bar->FaceCombo()->count() && other.isEmpty(); ++i)
        if (bar->FaceCombo()->itemText(i).left(3).compare(face.left(3), Qt::CaseInsensitive) != 0)
            other = bar->FaceCombo()->itemText(i);
    ASSERT_FALSE(other.isEmpty());
    const QString begun = bar->FaceCombo()->itemText(bar->FaceCombo()->findText(other.left(3), Qt::MatchStartsWith));
    const QPoint below(edit->viewport()->width() / 2, edit->viewport()->height() - 10);
    // Passing through a combo without typing changes nothing in the note.
    for (QComboBox* combo : {static_cast<QComboBox*>(bar->FaceCombo()), static_cast<QComboBox*>(bar->SizeCombo())}) {
        const int steps = edit->document()->availableUndoSteps();
        QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([combo] { return combo->hasFocus(); }, 5000));
        QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, below);
        ASSERT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }, 5000));
        EXPECT_EQ(edit->document()->availableUndoSteps(), steps);
    }
    const struct {
        QComboBox* combo;
        QString typed;
        const char* message;   // nullptr: none
        double points;
        QString face;
        QString shown;   // what the size combo shows afterwards
    } cases[] = {
        {bar->SizeCombo(), "30", nullptr, 30, face, "30"},
        {bar->SizeCombo(), "qq", "This is not a valid number.", 30, face, "30"},
        {bar->SizeCombo(), "0.5", "The number must be between 1 and 1638.", 30, face, "30"},
        {bar->SizeCombo(), "", nullptr, 30, face, ""},
        {bar->FaceCombo(), other.left(3).toLower(), nullptr, 30, begun, "30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        MessageBoxRecorder boxes;
        QTest::mouseClick(c.combo->lineEdit(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.combo->hasFocus(); }, 5000));
        c.combo->lineEdit()->selectAll();
        QTest::keyClick(c.combo->lineEdit(), Qt::Key_Delete);
        QTest::keyClicks(c.combo->lineEdit(), c.typed);
        QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, below);
        ASSERT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }, 5000));
        ASSERT_EQ(boxes.boxes.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(boxes.boxes[0].text, c.message);
        }
        EXPECT_EQ(edit->textCursor().selectedText(), "Buy now");
        EXPECT_EQ(edit->textCursor().charFormat().fontPointSize(), c.points);
        EXPECT_EQ(edit->textCursor().charFormat().fontFamilies().toStringList().value(0, face), c.face);
        EXPECT_EQ(bar->SizeCombo()->currentText(), c.shown);
    }
}

// Dropping the size list first checks what was typed: a text that is no size is told and the
// size shown before comes back before the list opens; a size stays shown, its entry chosen.
TEST_F(NotepadWindowTest, DroppingTheSizeListChecksTheTypedSize)
{
    CWordPadView* view = NewNoteView();
    ASSERT_NE(view, nullptr);
    TypedAndSelected(view, "Buy now");
    CFontSizeCombo* combo = view->FormatBar()->SizeCombo();
    ASSERT_EQ(combo->currentText(), "10");
    const struct {
        const char* typed;
        const char* message;
        const char* shown;
        int index;
    } cases[] = {
        {"abc", "This is not a valid number.", "10", 2},
        {"1700", "The number must be between 1 and 1638.", "10", 2},
        {"48", nullptr, "48", 14},
        {"13", nullptr, "13", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        MessageBoxRecorder boxes;
        combo->activateWindow();
        combo->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([combo] { return combo->hasFocus(); }, 5000));
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), QString::fromLatin1(c.typed));
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = true;
        option.subControls = QStyle::SC_All;
        const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
        QTest::mouseClick(combo, Qt::LeftButton, {}, arrow.center());
        ASSERT_TRUE(QTest::qWaitFor([combo] { return combo->view()->isVisible(); }, 5000));
        ASSERT_EQ(boxes.boxes.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(boxes.boxes[0].text, c.message);
        }
        EXPECT_EQ(combo->currentText(), c.shown);
        EXPECT_EQ(combo->currentIndex(), c.index);
        combo->hidePopup();
        ASSERT_TRUE(QTest::qWaitFor([combo] { return !combo->view()->isVisible(); }, 5000));
        // What the list put back is the size now shown: the next attempt starts from it.
        combo->SetTwipSize(200);
    }
    // A size that opened the list is still the one typed: leaving the combo for the text takes it.
    combo->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([combo] { return combo->hasFocus(); }, 5000));
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("13"));
    QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([combo] { return combo->view()->isVisible(); }, 5000));
    combo->hidePopup();
    ASSERT_TRUE(QTest::qWaitFor([combo] { return !combo->view()->isVisible(); }, 5000));
    QTextEdit* edit = view->Editor();
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }, 5000));
    EXPECT_EQ(edit->textCursor().selectedText(), "Buy now");
    EXPECT_EQ(edit->textCursor().charFormat().fontPointSize(), 13);
}

// Tab goes from either combo to the other; Up and Down in either open its list without changing
// what it shows; Esc puts back the selection's own face or size, says nothing of what was typed,
// and returns to the text.
TEST_F(NotepadWindowTest, TheCombosKeys)
{
    CWordPadView* view = NewNoteView();
    ASSERT_NE(view, nullptr);
    QTextEdit* edit = TypedAndSelected(view, "Buy now");
    CNotepadFormatBar* bar = view->FormatBar();
    const QString face = bar->FaceCombo()->currentText();
    QComboBox* combos[] = {bar->FaceCombo(), bar->SizeCombo()};
    for (QComboBox* combo : combos) {
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
            const QString before = combo->currentText();
            combo->setFocus();
            QTest::keyClick(combo, key);
            EXPECT_TRUE(QTest::qWaitFor([combo] { return combo->view()->isVisible(); }, 5000)) << key;
            EXPECT_EQ(combo->currentText(), before) << key;
            combo->hidePopup();
        }
    }
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        for (int from = 0; from < 2; ++from) {
            combos[from]->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return combos[from]->hasFocus(); }, 5000));
            QTest::keyClick(combos[from], key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            EXPECT_TRUE(QTest::qWaitFor([&] { return combos[1 - from]->hasFocus(); }, 5000)) << key << " " << from;
        }
    }
    const QTextCharFormat own = edit->textCursor().charFormat();
    const struct { QComboBox* combo; const char* typed; } escapes[] = {
        {bar->SizeCombo(), "abc"}, {bar->SizeCombo(), "48"}, {bar->FaceCombo(), "Courier"},
    };
    for (const auto& e : escapes) {
        MessageBoxRecorder boxes;
        e.combo->setFocus();
        e.combo->setEditText(QString::fromLatin1(e.typed));
        QTest::keyClick(e.combo, Qt::Key_Escape);
        EXPECT_TRUE(boxes.boxes.empty()) << e.typed;
        EXPECT_EQ(bar->SizeCombo()->currentText(), "10") << e.typed;
        EXPECT_EQ(bar->FaceCombo()->currentText(), face) << e.typed;
        EXPECT_EQ(edit->textCursor().charFormat().fontPointSize(), own.fontPointSize()) << e.typed;
        EXPECT_EQ(edit->textCursor().charFormat().fontFamilies().toStringList().value(0, face),
                  own.fontFamilies().toStringList().value(0, face)) << e.typed;
        EXPECT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }, 5000)) << e.typed;
    }
}

// A face typed in other letters than the list's, whole or begun, is the listed face: the note
// keeps the name the list gives, as it is stored in the note's font table.
TEST_F(NotepadWindowTest, AFaceTypedInOtherLettersTakesTheListedName)
{
    CWordPadView* view = NewNoteView();
    ASSERT_NE(view, nullptr);
    QTextEdit* edit = TypedAndSelected(view, "Buy now");
    CNotepadFormatBar* bar = view->FormatBar();
    QString listed;
    for (int i = 0; i < bar->FaceCombo()->count() && listed.isEmpty(); ++i)
        if (bar->FaceCombo()->itemText(i).toLower() != bar->FaceCombo()->itemText(i))
            listed = bar->FaceCombo()->itemText(i);
    ASSERT_FALSE(listed.isEmpty());
    const QString begun = bar->FaceCombo()->itemText(bar->FaceCombo()->findText(listed.left(3), Qt::MatchStartsWith));
    const struct { QString typed, face; } cases[] = {
        {listed.toLower(), listed}, {listed.toUpper(), listed}, {listed.left(3).toLower(), begun},
    };
    for (const auto& c : cases) {
        edit->selectAll();
        bar->FaceCombo()->setEditText(c.typed);
        bar->CommitFace();
        EXPECT_EQ(edit->textCursor().charFormat().fontFamilies().toStringList().value(0), c.face) << c.typed.toStdString();
    }
}

// A click into the text while a combo of the bar has the focus only returns to the text: the
// selection the combo formats stays. The next click places the caret as ever.
TEST_F(NotepadWindowTest, AClickFromTheBarsCombosOnlyReturnsToTheText)
{
    CWordPadView* view = NewNoteView();
    ASSERT_NE(view, nullptr);
    QTextEdit* edit = TypedAndSelected(view, "Buy now");
    const QPoint below(edit->viewport()->width() / 2, edit->viewport()->height() - 10);
    for (QComboBox* combo : {static_cast<QComboBox*>(view->FormatBar()->FaceCombo()),
                             static_cast<QComboBox*>(view->FormatBar()->SizeCombo())}) {
        QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([combo] { return combo->hasFocus(); }, 5000));
        QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, below);
        EXPECT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }, 5000));
        EXPECT_EQ(edit->textCursor().selectedText(), "Buy now");
    }
    QCoreApplication::processEvents();
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, below);
    EXPECT_FALSE(edit->textCursor().hasSelection());
}

// The left margin is the selection bar: a click beside a line selects that line, whatever its
// alignment and each line of a wrapped paragraph on its own. A click there that only leaves the
// bar's combos selects nothing, as in the text.
TEST_F(NotepadWindowTest, AClickInTheLeftMarginSelectsTheLineBesideIt)
{
    CWordPadView* view = NewNoteView();
    ASSERT_NE(view, nullptr);
    QTextEdit* edit = view->Editor();
    edit->setFocus();
    QTest::keyClicks(edit, "Buy now");
    QTest::keyClick(edit, Qt::Key_Return);
    view->OnCmdMsg(CNotepadFormatBar::kRight, nullptr);
    QTest::keyClicks(edit, "or later");
    QTest::keyClick(edit, Qt::Key_Return);
    view->OnCmdMsg(CNotepadFormatBar::kLeft, nullptr);
    QTest::keyClicks(edit, QString("quotes ").repeated(80) + "end");
    const QTextBlock wrapped = edit->document()->findBlockByNumber(2);
    ASSERT_GE(wrapped.layout()->lineCount(), 2);

    const int marginX = edit->viewport()->x() - 8;
    ASSERT_GT(marginX, 0);
    // The edit's point beside a line (block, line of the block's layout) and that line's text.
    const auto beside = [edit](int block, int line) {
        const QTextBlock b = edit->document()->findBlockByNumber(block);
        const QTextLine l = b.layout()->lineAt(line);
        const int y = qRound(b.layout()->position().y() + l.y() + l.height() / 2) + edit->viewport()->y()
                      - edit->verticalScrollBar()->value();
        return std::make_pair(y, b.text().mid(l.textStart(), l.textLength()).trimmed());
    };
    const struct { int block, line; } cases[] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}};
    for (const auto& c : cases) {
        edit->moveCursor(QTextCursor::End);
        const auto [y, text] = beside(c.block, c.line);
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(marginX, y));
        EXPECT_EQ(edit->textCursor().selectedText().toStdString(), text.toStdString()) << c.block << "/" << c.line;
    }

    edit->selectAll();
    const QString all = edit->textCursor().selectedText();
    QComboBox* combo = view->FormatBar()->SizeCombo();
    QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([combo] { return combo->hasFocus(); }, 5000));
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(marginX, beside(0, 0).first));
    EXPECT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }, 5000));
    EXPECT_EQ(edit->textCursor().selectedText(), all);
}

// The whole control shows the note's background, its top and left margins included: the
// control's own colour before any choice, then each colour picked from the ColorBG menu.
TEST_F(NotepadWindowTest, TheMarginsTakeTheBackgroundColour)
{
    auto* doc = qobject_cast<CWordPadDoc*>(manager.Template(DocKind::Notepad)->OpenDocumentFile(QString()));
    ASSERT_NE(doc, nullptr);
    CWordPadView* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    area.activateWindow();
    QCoreApplication::processEvents();
    QTextEdit* edit = view->Editor();
    CNotepadFormatBar* bar = view->FormatBar();
    auto* colorBG = qobject_cast<QToolButton*>(bar->widgetForAction(bar->Action(CNotepadFormatBar::kColorBG)));
    ASSERT_NE(colorBG, nullptr);

    // The colour menu runs its own loop: the entry is clicked once the menu shows.
    const auto pick = [colorBG](int id) {
        QElapsedTimer waited;
        waited.start();
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                if (waited.elapsed() > 30000)
                    poll.stop();
                return;
            }
            if (waited.elapsed() > 30000) {
                poll.stop();
                menu->close();
                return;
            }
            for (QAction* a : menu->actions())
                if (a->data().toInt() == id && !menu->actionGeometry(a).isEmpty()) {
                    poll.stop();
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                }
        });
        poll.start();
        QTest::mouseClick(colorBG, Qt::LeftButton);
    };
    // Left margin, top margin, their corner, and the text area itself.
    const QRect text = edit->viewport()->geometry();
    const QPoint points[] = {{text.left() - 8, text.center().y()}, {text.center().x(), text.top() - 3},
                             {text.left() - 8, text.top() - 3}, text.center()};
    const auto colourAt = [&](const QImage& shot, QPoint p) { return QColor(shot.pixel(edit->mapTo(view, p))); };

    const QColor own = edit->palette().color(QPalette::Base);
    const struct { int id; const char* name; } cases[] = {
        {0, "none"},
        {CNotepadColorMenu::kFirstId + 11, "Yellow"},
        {CNotepadColorMenu::kFirstId + 4, "Navy"},
        {CNotepadColorMenu::kFirstId + 16, "Automatic"},
    };
    for (const auto& c : cases) {
        if (c.id)
            pick(c.id);
        const QColor want = c.id ? ColorFromRef(CNotepadColorMenu::ColorOf(c.id)) : own;
        if (c.id) {
            EXPECT_EQ(doc->BackgroundColor(), CNotepadColorMenu::ColorOf(c.id)) << c.name;
        }
        const QImage shot = view->grab().toImage();
        for (const QPoint& p : points)
            EXPECT_EQ(colourAt(shot, p).name().toStdString(), want.name().toStdString()) << c.name << " at " << p.x() << "," << p.y();
    }
}

// A selection of two faces or two sizes shows that combo blank; a selection of one shows it.
TEST_F(NotepadWindowTest, TheBarShowsBlankWhereTheSelectionMixesFacesOrSizes)
{
    auto* doc = qobject_cast<CWordPadDoc*>(manager.Template(DocKind::Notepad)->OpenDocumentFile(QString()));
    ASSERT_NE(doc, nullptr);
    CWordPadView* view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    QCoreApplication::processEvents();
    QTextEdit* edit = view->Editor();
    CNotepadFormatBar* bar = view->FormatBar();
    const QString face = bar->FaceCombo()->currentText();
    QTest::keyClicks(edit, "Buy now then");
    const auto select = [edit](int from, int to) {
        QTextCursor c = edit->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        edit->setTextCursor(c);
    };
    QTextCharFormat other;
    other.setFontFamilies(QStringList{QStringLiteral("DejaVu Sans Mono")});
    select(4, 7);
    edit->mergeCurrentCharFormat(other);
    QTextCharFormat bigger;
    bigger.setFontPointSize(20);
    select(8, 12);
    edit->mergeCurrentCharFormat(bigger);
    const struct { int from, to; QString face, size; } cases[] = {
        {0, 3, face, "10"},                 // one face, one size
        {4, 7, bar->FaceCombo()->itemText(bar->FaceCombo()->findText("DejaVu Sans Mono")), "10"},
        {0, 7, "", "10"},                   // two faces
        {8, 12, face, "20"},
        {0, 12, "", ""},                    // two faces, two sizes
        {7, 12, face, ""},                  // two sizes in one face
    };
    for (const auto& c : cases) {
        select(c.from, c.to);
        bar->SyncToView();
        EXPECT_EQ(bar->FaceCombo()->currentText(), c.face) << c.from << "-" << c.to;
        EXPECT_EQ(bar->SizeCombo()->currentText(), c.size) << c.from << "-" << c.to;
    }
}

} // namespace

TEST_F(NotepadWindowTest, EditMenuCutCopyAndPasteFollowTheNotesSelectionThroughTheCommandRoute)
{
    auto* doc = qobject_cast<CWordPadDoc*>(manager.Template(DocKind::Notepad)->OpenDocumentFile(QString()));
    ASSERT_NE(doc, nullptr);
    doc->SetText("alpha beta");
    QTextEdit* edit = ViewOf(doc)->Editor();
    area.setActiveSubWindow(area.subWindowList().value(0));
    const QList<CCmdTarget*> route = ActiveWindowRoute(&area);
    auto state = [&](int id) {
        CCmdUI ui(id);
        const bool handled = RouteCmdMsg(route, id, &ui);
        return handled && ui.IsEnabled();
    };
    QApplication::clipboard()->clear();
    EXPECT_FALSE(state(CWordPadView::ID_EDIT_COPY));
    EXPECT_FALSE(state(CWordPadView::ID_EDIT_CUT));

    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    EXPECT_TRUE(state(CWordPadView::ID_EDIT_COPY));
    EXPECT_TRUE(state(CWordPadView::ID_EDIT_CUT));
    ASSERT_TRUE(RouteCmdMsg(route, CWordPadView::ID_EDIT_CUT, nullptr));
    EXPECT_EQ(QApplication::clipboard()->text(), "alpha");
    EXPECT_EQ(doc->TextDocument()->toPlainText(), " beta");

    EXPECT_TRUE(state(CWordPadView::ID_EDIT_PASTE));
    edit->moveCursor(QTextCursor::End);
    ASSERT_TRUE(RouteCmdMsg(route, CWordPadView::ID_EDIT_PASTE, nullptr));
    EXPECT_EQ(doc->TextDocument()->toPlainText(), " betaalpha");
}

// A styled note loaded into the window by any route types its next character in the format of
// the text at the caret, and the bar shows that face and size: never the editor's format of
// before the load (the empty note's, invisible on a black note). Each route is the user's: the
// workspace written and read, the note's own file opened, a whole note pasted over another, and
// a plain message put into a note.
TEST_F(NotepadWindowTest, AReopenedStyledNoteTypesInItsOwnFormat)
{
    const QColor silver = ColorFromRef(CNotepadColorMenu::ColorOf(CNotepadColorMenu::kFirstId + 8));
    const QString face = QStringLiteral("DejaVu Serif");
    // A note written as a user styles one: silver 12-point DejaVu Serif on black.
    const auto styledNote = [&]() -> CWordPadDoc* {
        CWordPadView* view = NewNoteView();
        if (!view)
            return nullptr;
        QTextEdit* edit = TypedAndSelected(view, "Quote");
        CNotepadFormatBar* bar = view->FormatBar();
        bar->FaceCombo()->setEditText(face);
        bar->CommitFace();
        bar->SizeCombo()->setEditText("12");
        bar->CommitSize();
        view->ApplyColor(CNotepadColorMenu::kFirstId + 8, 1);   // Silver text
        view->ApplyColor(CNotepadColorMenu::kFirstId + 0, 0);   // Black background
        edit->moveCursor(QTextCursor::End);
        return view->GetDocument();
    };
    QTemporaryDir dir;
    MessageBoxRecorder boxes;
    const struct {
        const char* route;
        std::function<CWordPadView*()> open;
        QString face;
        QString size;
        QColor colour;   // invalid: the automatic colour, no colour of its own
        bool atStart;    // the caret stands at the start; else where the paste ended
    } cases[] = {
        {"workspace written and read",
         [&]() -> CWordPadView* {
             CWordPadDoc* doc = styledNote();
             const QString path = dir.filePath("note.wkf");
             if (!doc || !WriteWorkspace(path, false))
                 return nullptr;
             delete doc;
             if (!ReadWorkspace(path, false))
                 return nullptr;
             const auto docs = manager.Template(DocKind::Notepad)->Documents();
             return docs.size() == 1 ? ViewOf(docs[0]) : nullptr;
         },
         face, "12", silver, true},
        {"note file opened",
         [&]() -> CWordPadView* {
             CWordPadDoc* doc = styledNote();
             const QString path = dir.filePath("note.np");
             QFile file(path);
             if (!doc || !file.open(QIODevice::WriteOnly))
                 return nullptr;
             doc->Serialize(file, true);
             file.close();
             delete doc;
             CBaseDoc* back = manager.Template(DocKind::Notepad)->OpenDocumentFile(path);
             return back ? ViewOf(back) : nullptr;
         },
         face, "12", silver, true},
        {"whole note pasted over another",
         [&]() -> CWordPadView* {
             CWordPadDoc* doc = styledNote();
             if (!doc)
                 return nullptr;
             QTextEdit* from = ViewOf(doc)->Editor();
             QTest::keyClick(from, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(from, Qt::Key_C, Qt::ControlModifier);
             delete doc;
             CWordPadView* view = NewNoteView();
             if (!view)
                 return nullptr;
             QTest::keyClicks(view->Editor(), "old");
             QTest::keyClick(view->Editor(), Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(view->Editor(), Qt::Key_V, Qt::ControlModifier);
             return view;
         },
         face, "12", silver, false},
        {"plain message put into a note",
         [&]() -> CWordPadView* {
             CWordPadView* view = NewNoteView();
             if (!view)
                 return nullptr;
             // Bold chosen for the next key of the old text is no format of the message's.
             view->OnCmdMsg(CNotepadFormatBar::kBold, nullptr);
             CAppCommands::Services().setNotepadText(view->GetDocument(), "Workspace published");
             return view;
         },
         "Times New Roman", "10", QColor(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        for (CBaseDoc* doc : manager.AllDocuments())
            delete doc;
        CWordPadView* view = c.open();
        ASSERT_NE(view, nullptr);
        QCoreApplication::processEvents();
        QTextEdit* edit = view->Editor();
        CNotepadFormatBar* bar = view->FormatBar();
        edit->setFocus();
        EXPECT_EQ(bar->FaceCombo()->currentText().toStdString(), c.face.toStdString());
        EXPECT_EQ(bar->SizeCombo()->currentText().toStdString(), c.size.toStdString());

        const int at = edit->textCursor().position();
        EXPECT_EQ(at == 0, c.atStart);
        QTest::keyClick(edit, Qt::Key_X);
        QTextCursor typed(edit->document());
        typed.setPosition(at);
        typed.setPosition(at + 1, QTextCursor::KeepAnchor);
        ASSERT_EQ(typed.selectedText(), "x");
        const QTextCharFormat f = typed.charFormat();
        const QStringList families = f.fontFamilies().toStringList();
        EXPECT_EQ(families.value(0, edit->document()->defaultFont().family()).toStdString(), c.face.toStdString());
        EXPECT_EQ(f.fontPointSize() > 0 ? f.fontPointSize() : edit->document()->defaultFont().pointSizeF(),
                  c.size.toDouble());
        EXPECT_EQ((f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : QColor()).name().toStdString(),
                  c.colour.name().toStdString());
        EXPECT_FALSE(f.fontWeight() > QFont::Medium);
        EXPECT_EQ(bar->FaceCombo()->currentText().toStdString(), c.face.toStdString());
        EXPECT_EQ(bar->SizeCombo()->currentText().toStdString(), c.size.toStdString());
    }
    EXPECT_TRUE(boxes.boxes.empty());
}
