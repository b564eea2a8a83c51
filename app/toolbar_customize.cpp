#include "app/toolbar_customize.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QChildEvent>
#include <QDialogButtonBox>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/main_frame.h"
#include "util/command_ids.h"
#include "util/profile.h"

namespace {

const QString kSection = QStringLiteral("MainFrame");

// The items a list fills at run time (recent workspaces and styles, plug-ins, web links, content,
// the open windows): their ids change meaning from one run to the next, so no button is made
// for them.
struct IdRange {
    int first, last;
};
constexpr IdRange kRunTimeItems[] = {
    {8000, 8100}, {8101, 8400}, {8500, 8600}, {8700, 8750}, {8760, 8770}, {8780, 8999},
    {9001, 9101}, {9200, 9300}, {9400, 9499}, {9500, 9799}, {9800, 9849}, {9850, 9900},
    {AppCommandIds::ID_WINDOW_LIST_ITEM_FIRST, AppCommandIds::ID_WINDOW_LIST_ITEM_LAST},
    {CToolbarCustomizer::kFirstUserToolbarCommand,
     CToolbarCustomizer::kFirstUserToolbarCommand + CToolbarCustomizer::kUserToolbarCount - 1},
};

QString ButtonsEntry(const QToolBar* bar) { return QStringLiteral("Toolbar%1Buttons").arg(bar->objectName()); }
QString NameEntry(int slot) { return QStringLiteral("UserToolbar%1").arg(slot); }
QString ShownEntry(int slot) { return QStringLiteral("UserToolbar%1Shown").arg(slot); }

// Notes what ends a button's drag. Qt's drag answers Qt::IgnoreAction alike for a release where
// no bar takes the button and for a drag cancelled with Escape, and the platform's drag loop keeps
// the key and the release that end it to itself. So this filter puts itself in place from inside
// that loop, where the application asks it before the drag's own filter (the filter installed
// last is asked first). A drag that ends before it saw anything (Escape, another button, or a
// platform whose drag returns at once) counts as cancelled: only a release removes a button.
class DragEndWatch final : public QObject {
public:
    DragEndWatch()
    {
        QMetaObject::invokeMethod(
            this, [this] { QCoreApplication::instance()->installEventFilter(this); }, Qt::QueuedConnection);
    }
    ~DragEndWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    DragEndWatch(const DragEndWatch&) = delete;
    DragEndWatch& operator=(const DragEndWatch&) = delete;

    // Whether the drag ended with the left button let go.
    bool EndedByRelease() const { return m_end == End::Release; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (m_end != End::None)
            return false;
        if (event->type() == QEvent::MouseButtonRelease)
            m_end = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton ? End::Release : End::Other;
        else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            m_end = End::Other;
        return false;
    }

private:
    enum class End { None, Release, Other };
    End m_end = End::None;
};

QString JoinIds(const QList<int>& ids)
{
    QStringList parts;
    for (int id : ids)
        parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

} // namespace

// --- CToolbarCustomizer ----------------------------------------------------------------------

CToolbarCustomizer::CToolbarCustomizer(CMainFrame* frame) : QObject(frame), m_frame(frame) {}

void CToolbarCustomizer::AddBuiltInBar(QToolBar* bar, int toggleCommand, const QList<int>& defaultButtons,
                                       bool editable)
{
    m_builtIn.append({bar, toggleCommand, defaultButtons, editable});
    WatchBar(bar);
}

void CToolbarCustomizer::WatchBar(QToolBar* bar)
{
    connect(bar, &QToolBar::visibilityChanged, this, &CToolbarCustomizer::barsChanged);
}

QList<QToolBar*> CToolbarCustomizer::Bars() const
{
    QList<QToolBar*> bars;
    for (const BuiltInBar& b : m_builtIn)
        if (b.bar)
            bars << b.bar;
    for (const QPointer<QToolBar>& bar : m_user)
        if (bar)
            bars << bar;
    return bars;
}

int CToolbarCustomizer::SlotOf(const QToolBar* bar) const
{
    for (int slot = 0; slot < kUserToolbarCount; ++slot)
        if (bar && m_user[slot] == bar)
            return slot;
    return -1;
}

bool CToolbarCustomizer::IsEditable(const QToolBar* bar) const
{
    if (!bar)
        return false;
    if (IsUserToolbar(bar))
        return true;
    for (const BuiltInBar& b : m_builtIn)
        if (b.bar == bar)
            return b.editable;
    return false;
}

int CToolbarCustomizer::ToggleCommand(const QToolBar* bar) const
{
    if (const int slot = SlotOf(bar); slot >= 0)
        return kFirstUserToolbarCommand + slot;
    for (const BuiltInBar& b : m_builtIn)
        if (b.bar == bar)
            return b.toggleCommand;
    return 0;
}

QToolBar* CToolbarCustomizer::UserToolbar(int slot) const
{
    return slot >= 0 && slot < kUserToolbarCount ? m_user[slot].data() : nullptr;
}

int CToolbarCustomizer::UserToolbarCount() const
{
    int count = 0;
    for (const QPointer<QToolBar>& bar : m_user)
        count += bar != nullptr;
    return count;
}

QToolBar* CToolbarCustomizer::BarNamed(const QString& objectName) const
{
    for (QToolBar* bar : Bars())
        if (bar->objectName() == objectName)
            return bar;
    return nullptr;
}

QToolBar* CToolbarCustomizer::MakeUserToolbar(int slot, const QString& name)
{
    auto* bar = new QToolBar(name, m_frame);
    bar->setObjectName(QString::number(kFirstUserToolbarControl + slot));
    bar->setFloatable(true);
    bar->setMovable(true);
    bar->setAllowedAreas(Qt::AllToolBarAreas);
    // The user's toolbars share a row of their own below the built-in ones, which keeps the
    // workspace bar's row to its tab strip.
    bool rowStarted = false;
    for (const QPointer<QToolBar>& other : m_user)
        rowStarted = rowStarted || (other && m_frame->toolBarArea(other) == Qt::TopToolBarArea);
    if (!rowStarted)
        m_frame->addToolBarBreak(Qt::TopToolBarArea);
    m_frame->addToolBar(Qt::TopToolBarArea, bar);
    m_user[slot] = bar;
    WatchBar(bar);
    if (m_customizing) {
        bar->setAcceptDrops(true);
        bar->installEventFilter(this);
    }
    return bar;
}

QToolBar* CToolbarCustomizer::CreateUserToolbar(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return nullptr;
    for (int slot = 0; slot < kUserToolbarCount; ++slot) {
        if (m_user[slot])
            continue;
        QToolBar* bar = MakeUserToolbar(slot, trimmed);
        bar->show();
        emit barsChanged();
        return bar;
    }
    return nullptr;
}

bool CToolbarCustomizer::RenameUserToolbar(QToolBar* bar, const QString& name)
{
    const QString trimmed = name.trimmed();
    if (!IsUserToolbar(bar) || trimmed.isEmpty())
        return false;
    bar->setWindowTitle(trimmed);
    emit barsChanged();
    return true;
}

void CToolbarCustomizer::DeleteUserToolbar(QToolBar* bar)
{
    const int slot = SlotOf(bar);
    if (slot < 0)
        return;
    m_user[slot] = nullptr;
    m_frame->removeToolBar(bar);
    delete bar;
    emit barsChanged();
}

void CToolbarCustomizer::ResetBar(QToolBar* bar)
{
    for (const BuiltInBar& b : m_builtIn)
        if (b.bar == bar && b.editable)
            SetButtons(bar, b.defaults);
}

void CToolbarCustomizer::ResetAll()
{
    for (const QPointer<QToolBar>& bar : m_user)
        if (bar)
            DeleteUserToolbar(bar);
    for (const BuiltInBar& b : m_builtIn)
        ResetBar(b.bar);
    Save();
}

bool CToolbarCustomizer::IsCustomizableCommand(int id) const
{
    if (id <= 0)
        return false;
    for (const IdRange& r : kRunTimeItems)
        if (id >= r.first && id <= r.last)
            return false;
    return CommandAction(id) != nullptr;
}

QAction* CToolbarCustomizer::CommandAction(int id) const { return m_frame->Command(id); }

QList<QPair<QString, QList<int>>> CToolbarCustomizer::CommandCategories() const
{
    QList<QPair<QString, QList<int>>> categories;
    for (QAction* top : m_frame->menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (!menu || !top->isVisible())
            continue;
        QList<int> ids;
        QList<QMenu*> menus{menu};
        for (int i = 0; i < menus.size(); ++i)
            for (QAction* a : menus[i]->actions()) {
                if (a->menu())
                    menus << a->menu();
                else if (const int id = CommandIdOf(a); IsCustomizableCommand(id) && !ids.contains(id))
                    ids << id;
            }
        if (!ids.isEmpty())
            categories.append({menu->title().remove(QLatin1Char('&')), ids});
    }
    return categories;
}

QList<int> CToolbarCustomizer::ButtonCommands(const QToolBar* bar)
{
    QList<int> ids;
    for (QAction* a : bar->actions())
        if (const int id = CommandIdOf(a))
            ids << id;
    return ids;
}

void CToolbarCustomizer::SetButtons(QToolBar* bar, const QList<int>& commands)
{
    bar->clear();
    for (int id : commands)
        if (IsCustomizableCommand(id))
            bar->addAction(CommandAction(id));
}

bool CToolbarCustomizer::InsertCommand(QToolBar* bar, int command, QAction* before)
{
    QAction* action = IsCustomizableCommand(command) ? CommandAction(command) : nullptr;
    if (!IsEditable(bar) || !action)
        return false;
    if (before && !bar->actions().contains(before))
        before = nullptr;
    // Dropped on its own place: Qt would take it out first and lose the place it names.
    if (before != action)
        bar->insertAction(before, action);
    return true;
}

bool CToolbarCustomizer::RemoveButton(QToolBar* bar, int command)
{
    QAction* action = CommandAction(command);
    if (!IsEditable(bar) || !action || !bar->actions().contains(action))
        return false;
    bar->removeAction(action);
    return true;
}

QAction* CToolbarCustomizer::DropPlace(const QToolBar* bar, const QPoint& at)
{
    const bool across = bar->orientation() == Qt::Horizontal;
    for (QAction* a : bar->actions()) {
        const QWidget* button = bar->widgetForAction(a);
        if (!button || button->isHidden())   // in the bar's overflow
            continue;
        const QPoint centre = button->geometry().center();
        if (across ? at.x() < centre.x() : at.y() < centre.y())
            return a;
    }
    return nullptr;
}

QMimeData* CToolbarCustomizer::CommandMimeData(int command)
{
    auto* data = new QMimeData;
    data->setData(QLatin1String(kCommandMimeType), QByteArray::number(command));
    return data;
}

QMimeData* CToolbarCustomizer::ButtonMimeData(const QToolBar* bar, int command)
{
    auto* data = new QMimeData;
    data->setData(QLatin1String(kButtonMimeType), bar->objectName().toUtf8() + '\n' + QByteArray::number(command));
    return data;
}

void CToolbarCustomizer::SetCustomizing(bool on)
{
    if (on == m_customizing)
        return;
    m_customizing = on;
    m_pressed = nullptr;
    for (QToolBar* bar : Bars()) {
        if (!IsEditable(bar))
            continue;
        bar->setAcceptDrops(on);
        QList<QObject*> watched{bar};
        for (QWidget* child : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            watched << child;
        for (QObject* o : watched) {
            if (on)
                o->installEventFilter(this);
            else
                o->removeEventFilter(this);
        }
    }
}

bool CToolbarCustomizer::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_customizing)
        return false;
    if (auto* bar = qobject_cast<QToolBar*>(watched); bar && IsEditable(bar))
        return BarEvent(bar, event);
    if (auto* button = qobject_cast<QToolButton*>(watched))
        if (auto* bar = qobject_cast<QToolBar*>(button->parentWidget()); bar && IsEditable(bar))
            return ButtonEvent(button, bar, event);
    return false;
}

bool CToolbarCustomizer::BarEvent(QToolBar* bar, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // A button made for a command dropped here is dragged like the others.
        static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const QMimeData* data = drag->mimeData();
        if (data->hasFormat(QLatin1String(kCommandMimeType))
            && IsCustomizableCommand(data->data(QLatin1String(kCommandMimeType)).toInt())) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else if (data->hasFormat(QLatin1String(kButtonMimeType))) {
            drag->setDropAction(Qt::MoveAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QMimeData* data = drop->mimeData();
        QAction* before = DropPlace(bar, drop->position().toPoint());
        if (data->hasFormat(QLatin1String(kCommandMimeType))) {
            if (!InsertCommand(bar, data->data(QLatin1String(kCommandMimeType)).toInt(), before)) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
        } else if (data->hasFormat(QLatin1String(kButtonMimeType))) {
            const QList<QByteArray> parts = data->data(QLatin1String(kButtonMimeType)).split('\n');
            if (parts.size() != 2) {
                drop->ignore();
                return true;
            }
            // The dragged button is still on the stack of its own drag: it moves once that ends.
            const QString from = QString::fromUtf8(parts[0]);
            const int command = parts[1].toInt();
            const int beforeCommand = CommandIdOf(before);
            QPointer<QToolBar> to(bar);
            QMetaObject::invokeMethod(
                this, [this, from, command, to, beforeCommand] { MoveButton(from, command, to, beforeCommand); },
                Qt::QueuedConnection);
            drop->setDropAction(Qt::MoveAction);
        } else {
            drop->ignore();
            return true;
        }
        drop->accept();
        return true;
    }
    default:
        return false;
    }
}

bool CToolbarCustomizer::ButtonEvent(QToolButton* button, QToolBar* bar, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_pressed = button;
        m_pressAt = mouse->globalPosition().toPoint();
        return true;   // while customising a button is moved, not run
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        m_pressed = nullptr;
        return true;
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_pressed != button || !(mouse->buttons() & Qt::LeftButton)
            || (mouse->globalPosition().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return true;
        m_pressed = nullptr;
        const int command = CommandIdOf(button->defaultAction());
        if (command == 0)
            return true;
        QPointer<QToolBar> from(bar);
        auto* drag = new QDrag(bar);
        drag->setMimeData(ButtonMimeData(bar, command));
        drag->setPixmap(button->grab());
        DragEndWatch end;
        // Let go where no bar takes it: the button is gone from its bar. Cancelled: it stays.
        if (drag->exec(Qt::MoveAction) == Qt::IgnoreAction && end.EndedByRelease())
            QMetaObject::invokeMethod(
                this, [this, from, command] {
                    if (from)
                        RemoveButton(from, command);
                },
                Qt::QueuedConnection);
        return true;
    }
    default:
        return false;
    }
}

void CToolbarCustomizer::MoveButton(const QString& fromBar, int command, QToolBar* to, int beforeCommand)
{
    QAction* action = CommandAction(command);
    if (!to || !IsEditable(to) || !action)
        return;
    QAction* before = nullptr;
    for (QAction* a : to->actions())
        if (beforeCommand != 0 && CommandIdOf(a) == beforeCommand)
            before = a;
    QToolBar* from = BarNamed(fromBar);
    if (from && from != to && IsEditable(from))
        from->removeAction(action);
    InsertCommand(to, command, before);
}

void CToolbarCustomizer::Save() const
{
    for (const BuiltInBar& b : m_builtIn) {
        if (!b.bar || !b.editable)
            continue;
        // Only a bar the user changed is stored: the others take the program's buttons.
        const QList<int> buttons = ButtonCommands(b.bar);
        if (buttons == b.defaults)
            RemoveProfileEntry(kSection, ButtonsEntry(b.bar));
        else
            WriteProfileString(kSection, ButtonsEntry(b.bar), JoinIds(buttons));
    }
    for (int slot = 0; slot < kUserToolbarCount; ++slot) {
        const QToolBar* bar = m_user[slot];
        if (!bar) {
            RemoveProfileEntry(kSection, NameEntry(slot));
            RemoveProfileEntry(kSection, ShownEntry(slot));
            RemoveProfileEntry(kSection, QStringLiteral("Toolbar%1Buttons").arg(kFirstUserToolbarControl + slot));
            continue;
        }
        WriteProfileString(kSection, NameEntry(slot), bar->windowTitle());
        WriteProfileYesNo(kSection, ShownEntry(slot), bar->isHidden() ? 0 : 1);
        WriteProfileString(kSection, ButtonsEntry(bar), JoinIds(ButtonCommands(bar)));
    }
}

void CToolbarCustomizer::Load()
{
    for (int slot = 0; slot < kUserToolbarCount; ++slot) {
        const QString name = GetProfileString(kSection, NameEntry(slot)).trimmed();
        if (name.isEmpty() || m_user[slot])
            continue;
        QToolBar* bar = MakeUserToolbar(slot, name);
        bar->setVisible(GetProfileYesNo(kSection, ShownEntry(slot), 1) != 0);
    }
    for (QToolBar* bar : Bars())
        if (IsEditable(bar) && HasProfileEntry(kSection, ButtonsEntry(bar)))
            SetButtons(bar, ParseButtonList(GetProfileString(kSection, ButtonsEntry(bar))));
    emit barsChanged();
}

QList<int> CToolbarCustomizer::ParseButtonList(const QString& text)
{
    QList<int> ids;
    if (text.trimmed().isEmpty())
        return ids;
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (!ok || id <= 0)
            break;
        ids << id;
    }
    return ids;
}

void CToolbarCustomizer::AddUserToolbarItems(QMenu* menu)
{
    for (int slot = 0; slot < kUserToolbarCount; ++slot)
        if (const QToolBar* bar = m_user[slot])
            m_frame->AddRoutedItem(menu, QString(bar->windowTitle()).replace(QLatin1Char('&'), QLatin1String("&&")),
                                   kFirstUserToolbarCommand + slot);
}

// --- CCommandList ----------------------------------------------------------------------------

QStringList CCommandList::mimeTypes() const { return {QLatin1String(CToolbarCustomizer::kCommandMimeType)}; }

QMimeData* CCommandList::mimeData(const QList<QListWidgetItem*>& items) const
{
    if (items.isEmpty())
        return nullptr;
    return CToolbarCustomizer::CommandMimeData(items.first()->data(Qt::UserRole).toInt());
}

// --- CCustomizeSheet -------------------------------------------------------------------------

CCustomizeSheet::CCustomizeSheet(CToolbarCustomizer* toolbars, QWidget* parent)
    : QDialog(parent), m_toolbars(toolbars)
{
    setWindowTitle(QStringLiteral("Customize"));
    auto* tabs = new QTabWidget(this);

    auto* barsPage = new QWidget;
    m_bars = new QListWidget;
    m_bars->setObjectName(QStringLiteral("Toolbars"));
    m_new = new QPushButton(QStringLiteral("&New..."));
    m_rename = new QPushButton(QStringLiteral("&Rename..."));
    m_delete = new QPushButton(QStringLiteral("&Delete"));
    m_reset = new QPushButton(QStringLiteral("R&eset"));
    auto* barButtons = new QVBoxLayout;
    for (QPushButton* b : {m_new, m_rename, m_delete, m_reset}) {
        b->setAutoDefault(false);
        barButtons->addWidget(b);
    }
    barButtons->addStretch();
    auto* barsLayout = new QHBoxLayout(barsPage);
    barsLayout->addWidget(m_bars, 1);
    barsLayout->addLayout(barButtons);
    tabs->addTab(barsPage, QStringLiteral("Toolbars"));

    auto* commandsPage = new QWidget;
    m_categories = new QListWidget;
    m_categories->setObjectName(QStringLiteral("Categories"));
    m_commands = new CCommandList;
    m_commands->setObjectName(QStringLiteral("Commands"));
    m_commands->setDragEnabled(true);
    m_commands->setDragDropMode(QAbstractItemView::DragOnly);
    m_commands->setDefaultDropAction(Qt::CopyAction);
    auto* commandsLayout = new QVBoxLayout(commandsPage);
    auto* lists = new QHBoxLayout;
    auto* categoryColumn = new QVBoxLayout;
    categoryColumn->addWidget(new QLabel(QStringLiteral("Categories:")));
    categoryColumn->addWidget(m_categories);
    auto* commandColumn = new QVBoxLayout;
    commandColumn->addWidget(new QLabel(QStringLiteral("Commands:")));
    commandColumn->addWidget(m_commands);
    lists->addLayout(categoryColumn, 1);
    lists->addLayout(commandColumn, 2);
    commandsLayout->addLayout(lists);
    auto* hint = new QLabel(QStringLiteral("Drag a command onto a toolbar to add its button there. Drag a button "
                                           "along or between toolbars to move it, off the toolbars to remove it."));
    hint->setWordWrap(true);
    commandsLayout->addWidget(hint);
    tabs->addTab(commandsPage, QStringLiteral("Commands"));

    auto* close = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(close);

    for (const auto& [title, ids] : m_toolbars->CommandCategories()) {
        auto* item = new QListWidgetItem(title, m_categories);
        item->setData(Qt::UserRole, QVariant::fromValue(ids));
    }
    connect(m_categories, &QListWidget::currentRowChanged, this, &CCustomizeSheet::ShowCategory);
    m_categories->setCurrentRow(0);

    connect(m_bars, &QListWidget::itemChanged, this, &CCustomizeSheet::OnBarChecked);
    connect(m_bars, &QListWidget::currentRowChanged, this, &CCustomizeSheet::UpdateButtons);
    connect(m_new, &QPushButton::clicked, this, &CCustomizeSheet::NewToolbar);
    connect(m_rename, &QPushButton::clicked, this, &CCustomizeSheet::RenameToolbar);
    connect(m_delete, &QPushButton::clicked, this, [this] {
        m_toolbars->DeleteUserToolbar(SelectedBar());
        ListBars();
    });
    connect(m_reset, &QPushButton::clicked, this, [this] { m_toolbars->ResetBar(SelectedBar()); });
    // Later, not inside the list's own signal that may have brought it about.
    connect(m_toolbars, &CToolbarCustomizer::barsChanged, this, &CCustomizeSheet::ListBars, Qt::QueuedConnection);
    ListBars();
}

CCustomizeSheet::~CCustomizeSheet() = default;

void CCustomizeSheet::Run()
{
    // What the user must not reach meanwhile: the menus, the windows, the bars that embed a
    // window. The editable bars stay open to the drags.
    auto* frame = qobject_cast<QMainWindow*>(parentWidget());
    QList<QPointer<QWidget>> disabled;
    if (frame) {
        QList<QWidget*> closed{frame->menuBar(), frame->centralWidget()};
        for (QToolBar* bar : m_toolbars->Bars())
            if (!m_toolbars->IsEditable(bar))
                closed << bar;
        for (QWidget* w : closed)
            if (w && w->isEnabled()) {
                w->setEnabled(false);
                disabled << w;
            }
    }
    m_toolbars->SetCustomizing(true);
    setWindowModality(Qt::NonModal);
    show();
    raise();
    activateWindow();
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    m_toolbars->SetCustomizing(false);
    for (const QPointer<QWidget>& w : disabled)
        if (w)
            w->setEnabled(true);
    // Kept at once, not only at the program's end.
    m_toolbars->Save();
    FlushProfile();
}

void CCustomizeSheet::ListBars()
{
    const QString selected = SelectedBar() ? SelectedBar()->objectName() : QString();
    m_listing = true;
    m_bars->clear();
    for (QToolBar* bar : m_toolbars->Bars()) {
        auto* item = new QListWidgetItem(bar->windowTitle(), m_bars);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(bar->isHidden() ? Qt::Unchecked : Qt::Checked);
        item->setData(Qt::UserRole, bar->objectName());
        if (bar->objectName() == selected)
            m_bars->setCurrentItem(item);
    }
    m_listing = false;
    UpdateButtons();
}

QToolBar* CCustomizeSheet::SelectedBar() const
{
    const QListWidgetItem* item = m_bars->currentItem();
    if (!item)
        return nullptr;
    const QString name = item->data(Qt::UserRole).toString();
    for (QToolBar* bar : m_toolbars->Bars())
        if (bar->objectName() == name)
            return bar;
    return nullptr;
}

void CCustomizeSheet::UpdateButtons()
{
    const QToolBar* bar = SelectedBar();
    const bool user = bar && m_toolbars->IsUserToolbar(bar);
    m_new->setEnabled(m_toolbars->UserToolbarCount() < CToolbarCustomizer::kUserToolbarCount);
    m_rename->setEnabled(user);
    m_delete->setEnabled(user);
    m_reset->setEnabled(bar && !user && m_toolbars->IsEditable(bar));
}

void CCustomizeSheet::ShowCategory(int row)
{
    m_commands->clear();
    const QListWidgetItem* category = m_categories->item(row);
    if (!category)
        return;
    for (int id : category->data(Qt::UserRole).value<QList<int>>()) {
        const QAction* action = m_toolbars->CommandAction(id);
        if (!action)
            continue;
        auto* item = new QListWidgetItem(action->icon(), action->iconText(), m_commands);
        item->setData(Qt::UserRole, id);
    }
}

void CCustomizeSheet::OnBarChecked(QListWidgetItem* item)
{
    if (m_listing)
        return;
    for (QToolBar* bar : m_toolbars->Bars()) {
        if (bar->objectName() != item->data(Qt::UserRole).toString())
            continue;
        // Through the bar's own show-and-hide command, as View and the bars' menu show it.
        const bool wanted = item->checkState() == Qt::Checked;
        if (wanted == bar->isHidden())
            if (auto* frame = qobject_cast<CMainFrame*>(parentWidget()))
                frame->RouteCommand(m_toolbars->ToggleCommand(bar));
        m_listing = true;
        item->setCheckState(bar->isHidden() ? Qt::Unchecked : Qt::Checked);
        m_listing = false;
        return;
    }
}

void CCustomizeSheet::NewToolbar()
{
    bool ok = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("New Toolbar"), QStringLiteral("Toolbar name:"),
                                               QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return;
    if (QToolBar* bar = m_toolbars->CreateUserToolbar(name)) {
        ListBars();
        for (int row = 0; row < m_bars->count(); ++row)
            if (m_bars->item(row)->data(Qt::UserRole).toString() == bar->objectName())
                m_bars->setCurrentRow(row);
    }
}

void CCustomizeSheet::RenameToolbar()
{
    QToolBar* bar = SelectedBar();
    if (!bar || !m_toolbars->IsUserToolbar(bar))
        return;
    bool ok = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("Rename Toolbar"), QStringLiteral("Toolbar name:"),
                                               QLineEdit::Normal, bar->windowTitle(), &ok);
    if (ok && m_toolbars->RenameUserToolbar(bar, name))
        ListBars();
}
