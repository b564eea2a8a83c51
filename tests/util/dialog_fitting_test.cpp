// Dialogs show what they say, as the application fits every dialog it shows: the whole title,
// and a file dialog's columns as wide as what they hold.
#include "util/dialog_fitting.h"
#include "util/message_boxes.h"
#include "util/profile_widgets.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

class DialogFitting : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallDialogFitting(QCoreApplication::instance()); }
};

// A small dialog of one line is as wide as its title, also when the title grows while it shows.
TEST_F(DialogFitting, ADialogIsWideEnoughForItsWholeTitle)
{
    for (const QString& title : {QStringLiteral("WebLink Folder"), QStringLiteral("Tolvane 2000 Login - Connecting")}) {
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("X"));
        auto* form = new QFormLayout(&dialog);
        form->addRow(QStringLiteral("Name"), new QLineEdit(&dialog));
        dialog.show();
        dialog.setWindowTitle(title);
        EXPECT_GE(dialog.width(), WindowWidthForTitle(&dialog, title)) << title.toStdString();
        QDialog later;
        later.setWindowTitle(title);
        new QLineEdit(&later);
        later.show();
        EXPECT_GE(later.width(), WindowWidthForTitle(&later, title)) << title.toStdString();
    }
}

// Only a dialog with a part that grows (a list, a text area) stays resizable; one of fields and
// buttons keeps its layout's height, whatever size its maker gave it.
TEST_F(DialogFitting, AFormKeepsItsLayoutsSizeAndAListStaysResizable)
{
    QDialog form;
    auto* fields = new QFormLayout(&form);
    fields->addRow(QStringLiteral("Name"), new QLineEdit(&form));
    form.resize(400, 500);
    form.show();
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.height(), fields->totalSizeHint().height());
    EXPECT_GE(form.width(), 400);

    QDialog list;
    auto* rows = new QVBoxLayout(&list);
    rows->addWidget(new QListWidget(&list));
    list.resize(400, 500);
    list.show();
    EXPECT_EQ(list.size(), QSize(400, 500));
    EXPECT_NE(list.minimumSize(), list.maximumSize());
}

// A dialog put at its stored place (its frame's rectangle) before the window system has told its
// frame is given the whole rectangle and fitted to its layout as it shows: until the frame is
// known its place stays that rectangle, not shrunk by the frame's share, so that a run ending
// meanwhile stores it as it was read. Widened past it for its title, the place grows about its
// centre. (A frameless window stands for one not framed yet: its frame stays unknown.)
TEST_F(DialogFitting, ADialogFittedBeforeItsFrameIsKnownKeepsThePlaceItWasPutAt)
{
    struct Case {
        const char* title;
        int extraHeight;   // the rectangle's height over the layout's: a frame's title bar and border
    };
    const auto text = [](const QRect& r) {
        return QString::asprintf("%d,%d %dx%d", r.x(), r.y(), r.width(), r.height()).toStdString();
    };
    for (const Case& c : {Case{"X", 21}, Case{"X", 0}, Case{"A title far wider than the rectangle it was put at", 21}}) {
        SCOPED_TRACE(c.title);
        QDialog dialog(nullptr, Qt::FramelessWindowHint);
        dialog.setWindowTitle(QString::fromLatin1(c.title));
        auto* fields = new QFormLayout(&dialog);
        fields->addRow(QStringLiteral("Name"), new QLineEdit(&dialog));
        dialog.ensurePolished();
        const QSize layout = fields->totalSizeHint();
        const QRect place(300, 200, layout.width() + 40, layout.height() + c.extraHeight);
        MoveToSavedWindowRect(&dialog, place);
        dialog.show();
        ASSERT_EQ(dialog.height(), layout.height());   // fitted to its layout
        const int wide = std::max(place.width(), WindowWidthForTitle(&dialog, dialog.windowTitle()));
        const QRect expected(place.left() - (wide - place.width()) / 2, place.top(), wide, place.height());
        EXPECT_EQ(text(SavedWindowRect(&dialog)), text(expected));
    }
}

// Every column after the name shows its widest text whole ("18.4 KiB", never "18....KiB").
// A sheet of pages shows every page's tab whole, whether its layout keeps its size or grows.
TEST_F(DialogFitting, EveryTabOfASheetIsShownWhole)
{
    for (const bool withList : {false, true}) {
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("X"));
        auto* layout = new QVBoxLayout(&dialog);
        auto* tabs = new QTabWidget(&dialog);
        for (const char* title : {"Primary Chart", "Secondary Chart", "Tertiary Chart", "Other Settings"}) {
            auto* page = new QWidget;
            auto* form = new QFormLayout(page);
            form->addRow(QStringLiteral("Name"), new QLineEdit(page));
            if (withList)
                form->addRow(new QListWidget(page));
            tabs->addTab(page, QString::fromLatin1(title));
        }
        layout->addWidget(tabs);
        dialog.resize(120, 80);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QTabBar* bar = tabs->tabBar();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (int i = 0; i < bar->count(); ++i)
                if (!bar->rect().contains(bar->tabRect(i)) || !tabs->rect().contains(bar->geometry()))
                    return false;
            return true;
        })) << (withList ? "with a list" : "a form");
    }
}

TEST_F(DialogFitting, AFileDialogsColumnsHoldTheirTexts)
{
    QTemporaryDir dir;
    for (const auto& [name, bytes] : {std::pair{"FirstStart.wkf", 18842}, std::pair{"a.chart", 1234567},
                                      std::pair{"notes.np", 12}}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
    }
    QFileDialog dialog(nullptr, QStringLiteral("Open"), dir.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    auto* model = qobject_cast<QFileSystemModel*>(view->model());
    ASSERT_NE(model, nullptr);
    dialog.show();
    const QModelIndex root = view->rootIndex();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(root) == 3; }, 5000));
    QCoreApplication::processEvents();
    const QHeaderView* header = view->header();
    for (int column = 1; column < header->count(); ++column) {
        for (int row = 0; row < 3; ++row) {
            const QModelIndex index = model->index(row, column, root);
            EXPECT_GE(header->sectionSize(column), view->sizeHintForIndex(index).width())
                << index.data().toString().toStdString();
        }
    }
    // The name column keeps room for a long name beside them.
    EXPECT_GE(header->sectionSize(0), view->fontMetrics().horizontalAdvance(QStringLiteral("A long file name.wkf")));
}

} // namespace
