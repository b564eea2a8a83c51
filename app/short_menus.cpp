#include "app/short_menus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "util/command_ids.h"
#include "util/profile.h"

namespace {

const QString kSection = QStringLiteral("MainFrame");
// The stored list's separator: a key of an item without a command id is made of menu texts,
// which may hold commas.
constexpr QChar kUsedSeparator = QLatin1Char('|');

struct IdRange {
    int first, last;
};
// The commands every short menu shows: the designed ids, kept as they are (the window kinds'
// menus and plug-ins use the same numbers), and the content links and recent workspaces.
constexpr IdRange kBasicCommands[] = {
    {32807, 32807},   // New > Chart
    {33324, 33324},   // New Chat Window
    {32811, 32811},   // New > Hot List
    {32900, 32900},   // New > Level II
    {33284, 33284},   // New > Notepad
    {33004, 33004},   // New > Option Sheet
    {33290, 33290},   // New > Kestrun
    {32809, 32809},   // New > Quote Sheet
    {33312, 33312},   // New > Web Browser
    {32798, 32800},   // New, Open and Save Workspace
    {57607, 57607},   // Print
    {57665, 57665},   // Exit
    {57634, 57635},   // Copy, Cut
    {57637, 57637},   // Paste
    {32777, 32777},   // Chart Bar
    {33554, 33554},   // Quote Sheet Bar
    {32961, 32961},   // Expression Bar
    {32783, 32783},   // Line Bar
    {32771, 32771},   // Market Clock
    {59392, 59393},   // Toolbar, Status Bar
    {32876, 32876},   // Title Bar
    {32822, 32822},   // Customize
    {33475, 33475},   // Full Menus
    {32877, 32877},   // App Preferences
    {33371, 33371},   // Auto Cycler
    {57651, 57651},   // Tile
    {57664, 57664},   // About
    {32786, 32786},   // Chart Preferences
    {33015, 33015},   // Overlay Symbols
    {33034, 33035},   // Cursor Tracking, Cursor Window
    {32855, 32858},   // Pointer, Line, Ray, Extended Line
    {32860, 32863},   // Retracement, Price Magnet, Regression Line, Notes
    {33424, 33424},   // Edit Lines
    {32790, 32790},   // Quote Sheet Preferences
    {33018, 33018},   // Preferences
    {33005, 33006},   // Side by Side, Stacked
    {33285, 33285},   // Properties
    {32787, 32788},   // Back, Forward
    {33318, 33318},   // Home
    {33331, 33331},   // Hot List Preferences
    {33478, 33478},   // Scanner Preferences
    {33390, 33390},   // Preferences
    {33366, 33366},   // Add Room
    {33377, 33377},   // Feedback
    {9500, 9799},     // the brand's content links
    {8760, 8770},     // the recent workspaces
};

// A menu text as the user reads it: without its underlined letter's mark and the key after a tab.
QString PlainText(const QString& text)
{
    QString plain = text.section(QLatin1Char('\t'), 0, 0);
    plain.remove(QLatin1Char('&'));
    return plain.trimmed();
}

} // namespace

CShortMenus::CShortMenus(QMenuBar* bar)
    : QObject(bar), m_bar(bar)
{
    m_on = GetProfileYesNo(kSection, QLatin1String(kStateEntry), 0) != 0;
    const QString stored = GetProfileString(kSection, QLatin1String(kUsedEntry));
    for (const QString& key : stored.split(kUsedSeparator, Qt::SkipEmptyParts))
        m_used.insert(key);
    for (QMenu* menu : bar->findChildren<QMenu*>())
        Attach(menu);
}

CShortMenus::~CShortMenus() = default;

void CShortMenus::SetOn(bool on)
{
    m_on = on;
    WriteProfileYesNo(kSection, QLatin1String(kStateEntry), on ? 1 : 0);
}

bool CShortMenus::IsBasicCommand(int id)
{
    for (const IdRange& range : kBasicCommands)
        if (id >= range.first && id <= range.last)
            return true;
    return false;
}

QString CShortMenus::UsedKey(const QAction* item)
{
    if (const int id = CommandIdOf(item))
        return QString::number(id);
    // An item another part added without a command id: known by where it stands.
    QStringList path{PlainText(item->text())};
    const QMenu* menu = nullptr;
    for (QObject* owner : item->associatedObjects())
        if ((menu = qobject_cast<const QMenu*>(owner)))
            break;
    for (; menu; menu = qobject_cast<const QMenu*>(menu->parentWidget()))
        path.prepend(PlainText(menu->title()));
    return path.join(QLatin1Char('/'));
}

bool CShortMenus::IsUsed(const QAction* item) const
{
    return m_used.contains(UsedKey(item));
}

bool CShortMenus::ShowsInShortMenu(const QAction* item) const
{
    if (item->isSeparator() || item->objectName() == QLatin1String(kExpandItemName))
        return true;
    if (const QMenu* popup = item->menu()) {
        const QList<QAction*> inside = popup->actions();
        return std::any_of(inside.begin(), inside.end(),
                           [this](const QAction* a) { return !a->isSeparator() && ShowsInShortMenu(a); });
    }
    const int id = CommandIdOf(item);
    return (id != 0 && IsBasicCommand(id)) || IsUsed(item);
}

QAction* CShortMenus::ExpandItem(const QMenu* menu) const
{
    const auto it = m_open.constFind(const_cast<QMenu*>(menu));
    return it == m_open.constEnd() ? nullptr : it->expand.data();
}

void CShortMenus::Attach(QMenu* menu)
{
    if (menu->property("shortMenusAttached").toBool())
        return;
    menu->setProperty("shortMenusAttached", true);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { OnAboutToShow(menu); });
    connect(menu, &QMenu::aboutToHide, this, [this, menu] { OnAboutToHide(menu); });
    connect(menu, &QMenu::triggered, this, &CShortMenus::MarkUsed);
    // A pop-up its owner clears and makes anew may go while it is open.
    connect(menu, &QObject::destroyed, this, [this, menu] { m_open.remove(menu); });
    menu->installEventFilter(this);
}

void CShortMenus::OnAboutToShow(QMenu* menu)
{
    // Pop-ups filled in since the last opening (a content folder, a window's own list).
    for (QAction* a : menu->actions())
        if (QMenu* popup = a->menu())
            Attach(popup);
    if (auto it = m_open.find(menu); it != m_open.end()) {
        PutBack(menu, *it);
        m_open.erase(it);
    }
    if (!m_on || m_showWhole)
        return;
    OpenMenu open;
    for (QAction* a : menu->actions()) {
        open.whole << a;
        if (!ShowsInShortMenu(a))
            open.hidden << a;
    }
    if (open.hidden.isEmpty())
        return;
    for (const QPointer<QAction>& a : open.hidden)
        menu->removeAction(a);
    auto* expand = new QAction(menu);
    expand->setObjectName(QLatin1String(kExpandItemName));
    expand->setIcon(QApplication::style()->standardIcon(QStyle::SP_ToolBarVerticalExtensionButton));
    expand->setToolTip(QStringLiteral("Show the whole menu"));
    expand->setStatusTip(expand->toolTip());
    // Chosen by a program rather than by the mouse or a key (which the filter takes first).
    connect(expand, &QAction::triggered, this, [this, menu] { Expand(menu); });
    menu->addAction(expand);
    open.expand = expand;
    // Resting on the arrow a moment shows the whole menu too. Only there: a menu that grew by
    // itself while the pointer went for an item would move another item under the click.
    open.timer = new QTimer(menu);
    open.timer->setSingleShot(true);
    connect(open.timer, &QTimer::timeout, this, [this, menu] {
        if (menu->isVisible())
            Expand(menu);
    });
    connect(menu, &QMenu::hovered, open.timer, [timer = open.timer, expand, delay = m_expandDelayMs](QAction* a) {
        if (a == expand)
            timer->start(delay);
        else
            timer->stop();
    });
    m_open.insert(menu, open);
}

void CShortMenus::OnAboutToHide(QMenu* menu)
{
    if (auto it = m_open.find(menu); it != m_open.end()) {
        PutBack(menu, *it);
        m_open.erase(it);
    }
    // The bar's menu closing ends what its expansion showed.
    if (menu->parentWidget() == m_bar)
        m_showWhole = false;
}

void CShortMenus::Expand(QMenu* menu)
{
    auto it = m_open.find(menu);
    if (it == m_open.end())
        return;
    m_showWhole = true;
    PutBack(menu, *it);
    m_open.erase(it);
}

void CShortMenus::PutBack(QMenu* menu, OpenMenu& open)
{
    if (open.timer) {
        open.timer->stop();
        open.timer->deleteLater();
    }
    for (qsizetype i = 0; i < open.whole.size(); ++i) {
        QAction* a = open.whole[i];
        if (!a || !open.hidden.contains(a))
            continue;
        // Before the next item that stands in the menu, else before the arrow, else at the end.
        QAction* before = nullptr;
        const QList<QAction*> shown = menu->actions();
        for (qsizetype j = i + 1; j < open.whole.size() && !before; ++j)
            if (open.whole[j] && shown.contains(open.whole[j]))
                before = open.whole[j];
        if (!before && open.expand && shown.contains(open.expand))
            before = open.expand;
        menu->insertAction(before, a);
    }
    open.hidden.clear();
    if (open.expand) {
        menu->removeAction(open.expand);
        // It may be the item whose press or key is being handled.
        open.expand->deleteLater();
    }
}

void CShortMenus::MarkUsed(QAction* item)
{
    if (!item || item->isSeparator() || item->menu() || item->objectName() == QLatin1String(kExpandItemName))
        return;
    if (const int id = CommandIdOf(item); id != 0 && IsBasicCommand(id))
        return;   // shown anyway
    const QString key = UsedKey(item);
    if (key.isEmpty() || m_used.contains(key))
        return;
    m_used.insert(key);
    QStringList keys(m_used.begin(), m_used.end());
    keys.sort();
    WriteProfileString(kSection, QLatin1String(kUsedEntry), keys.join(kUsedSeparator));
}

bool CShortMenus::eventFilter(QObject* watched, QEvent* event)
{
    auto* menu = qobject_cast<QMenu*>(watched);
    const auto it = menu ? m_open.constFind(menu) : m_open.constEnd();
    if (it == m_open.constEnd() || !it->expand)
        return false;
    QAction* expand = it->expand;
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        // The arrow opens the menu further instead of closing it as a chosen item would.
        if (menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint()) == expand) {
            Expand(menu);
            return true;
        }
        break;
    case QEvent::KeyPress:
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Select:
        case Qt::Key_Space:
            if (menu->activeAction() == expand) {
                Expand(menu);
                return true;
            }
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return false;
}
