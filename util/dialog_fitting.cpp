#include "util/dialog_fitting.h"

#include "util/message_boxes.h"
#include "util/profile_widgets.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLayout>
#include <QLocale>
#include <QMessageBox>
#include <QStyle>
#include <QTabWidget>
#include <QTreeView>

#include <algorithm>

namespace {

constexpr const char* kLayoutSized = "tqLayoutSized";

class DialogFitter final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::WindowTitleChange && type != QEvent::LayoutRequest)
            return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        // A message box sizes itself as it shows, after this: it keeps its own rule
        // (FitMessageBoxToTitle), which every box of the program gets.
        if (!dialog || !dialog->isWindow() || qobject_cast<QMessageBox*>(dialog))
            return false;
        if (type == QEvent::Show && !dialog->property(kLayoutSized).isValid()) {
            ShowEveryTabWhole(dialog);
            dialog->setProperty(kLayoutSized, KeepsItsLayoutSize(dialog));
            if (auto* files = qobject_cast<QFileDialog*>(dialog))
                FitFileDialogColumns(files);
        } else if (!dialog->isVisible()) {
            return false;   // fitted when it shows
        }
        if (dialog->property(kLayoutSized).toBool())
            FitDialogToLayout(dialog, type == QEvent::Show);
        else if (type != QEvent::LayoutRequest)
            FitWindowToTitle(dialog);
        return false;
    }
};

// The widest text a column of the file list shows, as the file system model writes it.
QStringList WidestColumnSamples(const QLocale& locale)
{
    const QDateTime latest(QDate(2026, 12, 28), QTime(23, 58, 58));
    return {locale.formattedDataSize(qint64(1023.99 * 1024 * 1024)), QStringLiteral("Folder"),
            locale.toString(latest, QLocale::ShortFormat)};
}

} // namespace

void InstallDialogFitting(QCoreApplication* app)
{
    const QString name = QStringLiteral("DialogFitter");
    if (!app || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* fitter = new DialogFitter(app);
    fitter->setObjectName(name);
    app->installEventFilter(fitter);
}

bool KeepsItsLayoutSize(const QDialog* dialog)
{
    const QLayout* layout = dialog ? dialog->layout() : nullptr;
    return layout && !(layout->expandingDirections() & Qt::Vertical);
}

void FitDialogToLayout(QDialog* dialog, bool showing)
{
    QLayout* layout = dialog ? dialog->layout() : nullptr;
    if (!layout)
        return;
    const QSize hint = layout->totalSizeHint();
    int width = std::max(hint.width(), WindowWidthForTitle(dialog, dialog->windowTitle()));
    if (showing)
        width = std::max(width, dialog->width());   // as wide as its maker made it
    else
        width = std::max(width, std::min(dialog->width(), dialog->maximumWidth()));
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : hint.height();
    if (dialog->minimumSize() == QSize(width, height) && dialog->maximumSize() == QSize(width, height))
        return;
    // A window placed by its maker (centred over its parent) keeps its centre, on its screen.
    ResizeWhereItStands(dialog, QSize(width, height));
    dialog->setFixedSize(width, height);
}

void ShowEveryTabWhole(QWidget* window)
{
    if (!window)
        return;
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
        tabs->setUsesScrollButtons(false);
}

void FitWindowToTitle(QWidget* window)
{
    if (!window)
        return;
    const int least = std::min(WindowWidthForTitle(window, window->windowTitle()), window->maximumWidth());
    const int grow = least - window->width();
    if (grow <= 0)
        return;
    ResizeWhereItStands(window, QSize(least, window->height()));
}

void FitFileDialogColumns(QFileDialog* dialog)
{
    auto* view = dialog ? dialog->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
    if (!view)
        return;   // a native dialog sizes itself
    QHeaderView* header = view->header();
    // The name takes what the other columns leave; they follow what they hold, as the folder's
    // entries arrive.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);

    // Room for the other columns at their widest and for a long name beside them.
    const QFontMetrics fm(view->font());
    const int padding = 2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) +
                        view->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + fm.averageCharWidth();
    int columns = fm.horizontalAdvance(QStringLiteral("A long file name of a workspace.wkf")) + padding;
    for (const QString& sample : WidestColumnSamples(dialog->locale()))
        columns += fm.horizontalAdvance(sample) + padding;
    const int around = dialog->width() - view->viewport()->width();
    const int least = columns + std::max(around, 0);
    if (dialog->width() < least)
        dialog->resize(least, dialog->height());
}
