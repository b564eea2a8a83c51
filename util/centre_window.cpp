#include "util/centre_window.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

void CentreWindowOn(QWidget* window, const QRect& area)
{
    if (!window || !area.isValid())
        return;
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Resized))
        window->adjustSize();   // the size it would take as it shows
    const QSize size = window->isVisible() ? window->frameGeometry().size() : window->size();
    window->move(area.center() - QPoint((size.width() - 1) / 2, (size.height() - 1) / 2));
}

void CentreWindowOnScreen(QWidget* window)
{
    if (!window)
        return;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen)
        CentreWindowOn(window, screen->availableGeometry());
}

void CentreWindowOnParent(QWidget* window)
{
    if (!window)
        return;
    if (QWidget* parent = window->parentWidget())
        CentreWindowOn(window, parent->window()->frameGeometry());
    else
        CentreWindowOnScreen(window);
}

void PrepareToShow(QWidget* window, bool visible, bool& centred, const std::function<void()>& fill)
{
    if (!visible || window->isVisible())
        return;
    fill();
    if (!centred) {
        centred = true;
        CentreWindowOnParent(window);
    }
}
