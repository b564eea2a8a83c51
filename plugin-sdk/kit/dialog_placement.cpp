#include "dialog_placement.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tqkit {

namespace {
// Moves the dialog as it shows, when its layout has settled its final size.
class CentreOnShow : public QObject {
public:
    CentreOnShow(QWidget* dialog, const QWidget* over) : QObject(dialog), m_over(over) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && m_over) {
            auto* dialog = static_cast<QWidget*>(watched);
            const QPoint centre = m_over->mapToGlobal(m_over->rect().center());
            const QSize size = dialog->frameGeometry().size();
            dialog->move(centre - QPoint((size.width() - 1) / 2, (size.height() - 1) / 2));
        }
        return false;
    }

private:
    QPointer<const QWidget> m_over;
};
} // namespace

void CentreDialogOver(QWidget* dialog, const QWidget* over)
{
    if (!dialog || !over)
        return;
    dialog->installEventFilter(new CentreOnShow(dialog, over));
}

} // namespace tqkit
