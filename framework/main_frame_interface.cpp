#include "framework/main_frame_interface.h"

#include <QWidget>

void IMainFrame::SetPositionsWindowMaker(std::function<QWidget*(QWidget* parent)> maker)
{
    PositionsWindowMaker() = std::move(maker);
}

std::function<QWidget*(QWidget*)>& PositionsWindowMaker()
{
    static std::function<QWidget*(QWidget*)> maker;
    return maker;
}

IMainFrame* MainFrameOf(const QWidget* widget)
{
    return widget ? dynamic_cast<IMainFrame*>(widget->window()) : nullptr;
}

bool IMainFrame::IsFilledByActiveWindow(const QString& menuName)
{
    return menuName == QLatin1String(kStudiesMenuName) || menuName == QLatin1String(kSheetStylesMenuName);
}
