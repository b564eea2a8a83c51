#include "framework/window_stacking.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <cstring>

#include "framework/base_doc.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"

namespace {
constexpr const char* kWindowOrderKey = "WindowOrder=";
constexpr const char* kInfoClosing = "[/AppInfo]";

QMdiArea* Area()
{
    CDocManager* manager = GetDocManager();
    return manager ? manager->MdiArea() : nullptr;
}

QMdiSubWindow* FrameOf(CBaseDoc* doc)
{
    if (!doc)
        return nullptr;
    const QList<CBaseFrame*> frames = doc->Frames();
    return frames.isEmpty() ? nullptr : frames.first();
}
} // namespace

bool IsWindowSectionOpening(const std::string& line)
{
    if (line == "[Plugin]" || line == "[VqPlugin]")
        return true;
    CDocManager* manager = GetDocManager();
    return manager && manager->TemplateForOpeningLine(line);
}

QByteArray WindowOrderLine(const QList<CBaseDoc*>& sections)
{
    QMdiArea* area = Area();
    if (!area)
        return {};
    QList<int> order;
    auto add = [&](QMdiSubWindow* sub) {
        auto* frame = qobject_cast<CBaseFrame*>(sub);
        const qsizetype at = frame && frame->GetDocument() ? sections.indexOf(frame->GetDocument()) : -1;
        if (at < 0)
            return;
        order.removeAll(int(at));
        order.append(int(at));
    };
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::StackingOrder))
        add(sub);
    // The active window last, wherever a hidden window stood above it. (The current window stays
    // the area's while another program has the focus, as at an exit.)
    add(area->currentSubWindow());
    if (order.isEmpty())
        return {};
    QStringList numbers;
    for (int at : order)
        numbers << QString::number(at);
    return QByteArray(kWindowOrderKey) + numbers.join(QLatin1Char(',')).toLatin1() + '\n';
}

QByteArray WithWindowOrderLine(const QByteArray& infoBlock, const QByteArray& line)
{
    const qsizetype closing = infoBlock.lastIndexOf(kInfoClosing);
    if (line.isEmpty() || closing < 0 || (closing > 0 && infoBlock[closing - 1] != '\n'))
        return infoBlock;
    QByteArray block = infoBlock;
    block.insert(closing, line);
    return block;
}

int WindowsAsSaved::NumberSection(const std::string& opening)
{
    return IsWindowSectionOpening(opening) ? m_sections++ : -1;
}

void WindowsAsSaved::Opened(int section, CBaseDoc* doc)
{
    if (section >= 0 && doc)
        m_opened.emplace_back(section, doc);
}

std::vector<int> WindowOrderOfText(const QString& text, int sections)
{
    std::vector<int> order;
    std::vector<bool> named(size_t(std::max(sections, 0)), false);
    for (const QStringView number : QStringView(text).split(QLatin1Char(','))) {
        bool ok = false;
        const int at = number.trimmed().toInt(&ok);
        if (ok && at >= 0 && at < sections && !named[size_t(at)]) {
            named[size_t(at)] = true;
            order.push_back(at);
        }
    }
    return order;
}

void WindowsAsSaved::TakeInfoLines(const QStringList& lines)
{
    // The last line says; the numbers are read once every window section is counted.
    m_order.clear();
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String(kWindowOrderKey)))
            m_order = line.mid(int(strlen(kWindowOrderKey)));
}

void WindowsAsSaved::Stand() const
{
    QMdiArea* area = Area();
    if (!area)
        return;
    // Each window was put where its section says as it was first shown, some of them from the
    // event queue: those places are taken before the windows are stacked.
    QCoreApplication::sendPostedEvents();
    // Sections the order does not name stand below those it names, in file order; a file that
    // names none stands them all in file order.
    const std::vector<int> order = WindowOrderOfText(m_order, m_sections);
    std::vector<bool> named(size_t(m_sections), false);
    for (int at : order)
        named[size_t(at)] = true;
    std::vector<QMdiSubWindow*> frameOfSection(size_t(m_sections), nullptr);
    std::vector<QMdiSubWindow*> stack;
    for (const auto& [at, doc] : m_opened) {
        QMdiSubWindow* frame = FrameOf(doc);
        if (!frame || at < 0 || at >= m_sections)
            continue;
        if (named[size_t(at)])
            frameOfSection[size_t(at)] = frame;
        else
            stack.push_back(frame);
    }
    for (int at : order)
        if (QMdiSubWindow* frame = frameOfSection[size_t(at)])
            stack.push_back(frame);
    QMdiSubWindow* active = nullptr;
    for (QMdiSubWindow* frame : stack)
        if (frame->parentWidget() && !frame->isHidden()) {
            frame->raise();
            active = frame;
        }
    if (!active)
        return;
    // One window of the area is maximised at a time, as the area keeps it when a window is
    // activated: windows added to open ones may have been saved maximised too. The main window's
    // title follows the maximised window, and with two maximised it would keep naming the
    // workspace it named before. A window restored comes forward, so the active one is stood
    // on top again after.
    if (active->isMaximized())
        for (QMdiSubWindow* other : area->subWindowList())
            if (other != active && other->isMaximized())
                other->showNormal();
    active->raise();
    area->setActiveSubWindow(active);
    // A minimised window's contents are hidden and take no focus, so the focus would stay in
    // the window that had it before; the main window, active again as the read ends, gives it
    // back there and that window becomes the active one. The frame itself holds it instead.
    if (active->isMinimized())
        active->setFocus();
}

KeepWindowStatesScope::KeepWindowStatesScope() : m_area(Area())
{
    if (!m_area)
        return;
    m_had = m_area->testOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    m_area->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
}

KeepWindowStatesScope::~KeepWindowStatesScope()
{
    if (m_area)
        m_area->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, m_had);
}
