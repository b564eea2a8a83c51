// Dialogs show what they say, as the application fits every dialog it shows: the whole title,
// and a file dialog's columns as wide as what they hold.
#include "util/dialog_fitting.h"
#include "util/message_boxes.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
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

// Every column after the name shows its widest text whole ("18.4 KiB", never "18....KiB").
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
