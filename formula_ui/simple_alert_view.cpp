/*
 * Shows the simple-alert document's alerts as a tree with two roots, "Triggered" and "Pending",
 * each holding one node per symbol with that symbol's alerts under it, and checks every pending
 * alert once a second. Each record keeps its tree item in m_treeItem, and each item keeps the
 * record in kAlertRole, so an alert moves between roots by RemoveAlertItem followed by
 * InsertAlertItem. Context-menu commands add, clone, edit, delete, reset, load and save alerts; an
 * added, edited or reset alert gets its condition rebuilt and is filed under Pending. Firing
 * sounds, broadcasts and, unless the alert re-arms, moves it to Triggered.
 */
#include "formula_ui/simple_alert_view.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QSaveFile>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "framework/auto_proxy.h"
#include "framework/base_frame.h"
#include "framework/doc_template.h"
#include "framework/symbol_link_hub.h"
#include "util/app_preferences.h"
#include "util/color_button.h"
#include "util/draw_helpers.h"
#include "util/list_helpers.h"
#include "util/message_boxes.h"
#include "util/profile_widgets.h"
#include "util/sorted_names.h"
#include "formula_ui/add_edit_alert_dlg.h"
#include "formula_ui/alert_on_line_dlg.h"
#include "formula_ui/formula_panel.h"
#include "formula_ui/simple_alert_doc.h"
#include "studies/line_tool.h"

namespace {
// The fifteen tree images: 0 pending, 1 symbol, 2 triggered, 3-8 triggered line kinds (line,
// ray, extended, retracement, regression, speed resistance), 9-14 the same kinds pending.
const QList<QIcon>& TreeImages()
{
    // Built once, on first use; the order must stay in step with AlertImage and with the icons the
    // constructor gives the two roots.
    static const QList<QIcon> images = [] {
        QList<QIcon> list;
        auto make = [](const std::function<void(QPainter&)>& draw) {
            QPixmap pixmap(16, 16);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            draw(p);
            return QIcon(pixmap);
        };
        // Pending images are drawn in amber and triggered ones in red, so each line kind has two
        // images that differ only in colour.
        const QColor pending(0xE0, 0xA0, 0x00), triggered(0xD0, 0x20, 0x20);
        auto dot = [&](QColor c) { return make([c](QPainter& p) { p.setBrush(c); p.setPen(Qt::black); p.drawEllipse(3, 3, 10, 10); }); };
        auto line = [&](QColor c, int kind) {
            return make([c, kind](QPainter& p) {
                p.setPen(QPen(c, 2));
                // Kind 0 is a plain diagonal, 1 adds a dot at its lower end, 2 runs corner to
                // corner, 3 draws three horizontal levels, 4 two parallel lines, and any other
                // kind two lines fanning from one point.
                switch (kind) {
                case 0: p.drawLine(2, 13, 13, 2); break;
                case 1: p.drawLine(2, 13, 13, 2); p.setBrush(c); p.drawEllipse(1, 11, 3, 3); break;
                case 2: p.drawLine(0, 15, 15, 0); break;
                case 3: for (int y : {3, 8, 13}) p.drawLine(1, y, 14, y); break;
                case 4: p.drawLine(2, 13, 13, 2); p.drawLine(2, 9, 9, 2); break;
                default: p.drawLine(2, 13, 13, 2); p.drawLine(2, 13, 13, 8); break;
                }
            });
        };
        // Indices 0, 1 and 2 come first (pending dot, blue symbol square, triggered dot), so the
        // triggered line kinds start at 3 and the pending ones at 9.
        list << dot(pending) << make([](QPainter& p) { p.setBrush(QColor(0x30, 0x60, 0xC0)); p.setPen(Qt::black); p.drawRect(3, 3, 10, 10); })
             << dot(triggered);
        for (int k = 0; k < 6; ++k)
            list << line(triggered, k);
        for (int k = 0; k < 6; ++k)
            list << line(pending, k);
        return list;
    }();
    return images;
}

// A row with id 0 and null text stands for a separator.
struct CommandRow {
    int id;
    const char* text;
};
// Both the view's context menu and the shell's menu rows (through MenuRows) are built from this
// table, in this order.
constexpr CommandRow kMenu[] = {
    {CSimpleAlertView::ID_ADD_ALERT, "Add Alert..."},
    {CSimpleAlertView::ID_CLONE_ALERT, "Clone Alert..."},
    {CSimpleAlertView::ID_EDIT_ALERT, "Edit Alert..."},
    {0, nullptr},
    {CSimpleAlertView::ID_DELETE_ALERT, "Delete Alert"},
    {CSimpleAlertView::ID_DELETE_ALL_ALERTS, "Delete All Alerts"},
    {CSimpleAlertView::ID_DELETE_ALL_PENDING, "Delete All Pending"},
    {CSimpleAlertView::ID_DELETE_ALL_TRIGGERED, "Delete All Triggered"},
    {0, nullptr},
    {CSimpleAlertView::ID_RESET_ALERT, "Reset Alert"},
    {CSimpleAlertView::ID_RESET_ALL_ALERTS, "Reset All Alerts"},
    {0, nullptr},
    {CSimpleAlertView::ID_ALERT_PREFERENCES, "&Alert Preferences..."},
    {0, nullptr},
    {CSimpleAlertView::ID_LOAD_ALERTS, "Load Alerts..."},
    {CSimpleAlertView::ID_SAVE_ALERTS, "Save Alerts As..."},
};

// What both alert dialogs edit alike.
template <class Dialog>
void PutCommonFields(Dialog& dialog, const CAlertProfile& alert)
{
    // The record keeps the re-arm choice as a number, which the dialog sees as a checkbox.
    dialog.m_fgColor = alert.m_foreColor;
    dialog.m_bgColor = alert.m_backColor;
    dialog.m_sound = QString::fromStdString(alert.m_sound);
    dialog.m_description = QString::fromStdString(alert.m_description);
    dialog.m_symbol = QString::fromStdString(alert.m_symbol);
    dialog.m_direction = alert.m_direction;
    dialog.m_autoReset = alert.m_autoReset != 0;
}

template <class Dialog>
void TakeCommonFields(const Dialog& dialog, CAlertProfile& alert)
{
    // The inverse of PutCommonFields; only called after the dialog was accepted, so a cancelled
    // dialog changes nothing.
    alert.m_foreColor = dialog.m_fgColor;
    alert.m_backColor = dialog.m_bgColor;
    alert.m_sound = dialog.m_sound.toStdString();
    alert.m_description = dialog.m_description.toStdString();
    alert.m_symbol = dialog.m_symbol.toStdString();
    alert.m_direction = dialog.m_direction;
    alert.m_autoReset = dialog.m_autoReset;
}

// Root and symbol items carry no kAlertRole data, so for them, as for a null item, the result is
// null.
CAlertProfile* AlertOf(const QTreeWidgetItem* item)
{
    return item ? static_cast<CAlertProfile*>(item->data(0, CSimpleAlertView::kAlertRole).value<void*>()) : nullptr;
}
} // namespace

// values is read to fill the dialog and written back only when the user accepts; on cancel it is
// left untouched and false is returned.
bool RunAlertSheetProperties(QWidget* parent, AlertSheetProperties& values)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Alert Sheet Properties"));
    auto* title = new QLineEdit(values.title, &dialog);
    title->setObjectName(QStringLiteral("1049"));
    // Created in the order shown, which is also the Tab order: text colour before background,
    // as in the Add/Edit Alert dialogs.
    auto* fg = new CColorButton(&dialog);
    fg->setObjectName(QStringLiteral("1537"));
    auto* bg = new CColorButton(&dialog);
    bg->setObjectName(QStringLiteral("1538"));
    InitColorButton(fg, values.fg);
    InitColorButton(bg, values.bg);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Title:"), &dialog), 0, 0);
    grid->addWidget(title, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Default Alert List FG:"), &dialog), 1, 0);
    grid->addWidget(fg, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Default Alert List BG:"), &dialog), 2, 0);
    grid->addWidget(bg, 2, 1);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(grid);
    AddOkCancel(&dialog, layout, {});
    if (dialog.exec() != QDialog::Accepted)
        return false;
    values.title = title->text();
    values.fg = fg->Color();
    values.bg = bg->Color();
    return true;
}

// The two roots must exist before FillTree, which files every alert under one of them; the timer
// starts at once, so checking begins as soon as the view exists.
CSimpleAlertView::CSimpleAlertView(CSimpleAlertDoc* doc, QWidget* parent) : QTreeWidget(parent), m_doc(doc)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setIconSize(QSize(16, 16));
    m_triggered = new QTreeWidgetItem(this, QStringList(QStringLiteral("Triggered")));
    m_triggered->setIcon(0, TreeImages()[2]);
    m_pending = new QTreeWidgetItem(this, QStringList(QStringLiteral("Pending")));
    m_pending->setIcon(0, TreeImages()[0]);
    // The document's update hints (FillTree, caption, window state, link groups) all arrive
    // through OnUpdate.
    connect(doc, &CBaseDoc::viewsUpdated, this, &CSimpleAlertView::OnUpdate);
    // A click moves the current item before the selection: the selection's own signal sees both.
    connect(this, &QTreeWidget::itemSelectionChanged, this, &CSimpleAlertView::OnSelectionChanged);
    FillTree();
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &CSimpleAlertView::OnTimerTick);
    m_timer.start();
}

CSimpleAlertView::~CSimpleAlertView()
{
    // The records outlive the tree only with their item handles cleared.
    if (m_doc)
        for (const auto& a : m_doc->Alerts())
            a->m_treeItem = nullptr;
}

// Walks up the parents to the nearest CBaseFrame; null while the view is not yet inside a frame.
QWidget* CSimpleAlertView::Frame() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* f = qobject_cast<CBaseFrame*>(w))
            return f;
    return nullptr;
}

void CSimpleAlertView::showEvent(QShowEvent* event)
{
    QTreeWidget::showEvent(event);
    // The stored window state is applied only on the first show; later shows keep the window as
    // the user left it.
    if (m_stateApplied || !m_doc)
        return;
    m_stateApplied = true;
    // The document's modified flag is put back afterwards, so placing the window as stored never
    // makes the document ask to be saved.
    const bool modified = m_doc->IsModified();
    if (auto state = m_doc->TakePendingState())
        OnUpdate(nullptr, SimpleAlertHint::SetState, state.get());
    m_doc->SetModifiedFlag(modified);
}

void CSimpleAlertView::FillTree()
{
    if (!m_doc)
        return;
    // Only alerts without a tree item are inserted, so a repeated FillTree hint adds no
    // duplicates.
    for (const auto& a : m_doc->Alerts())
        if (!a->m_treeItem)
            InsertAlertItem(RootOf(*a), a.get());
}

void CSimpleAlertView::OnUpdate(QObject*, qint64 hint, QObject* object)
{
    // May be null; every case that needs the frame checks it first.
    auto* frame = Frame();
    switch (hint) {
    case SimpleAlertHint::FillTree:
        FillTree();
        break;
    case SimpleAlertHint::HideCaption:
    case SimpleAlertHint::ShowCaption:
        if (auto* f = qobject_cast<CBaseFrame*>(frame))
            f->ApplyTitleHidden();
        break;
    case kHintLinkGroups:
        if (frame)
            frame->update();   // the caption's link buttons
        break;
    case SimpleAlertHint::GetState:
        if (auto* state = qobject_cast<CSimpleAlertStateHint*>(object); state && frame) {
            // Hidden since the workspace read that hid it (nothing else hides it; View Alerts
            // shows it): the window stands as its block says, and is stored so, unchanged.
            if (const CSimpleAlertStateHint* read = m_doc ? m_doc->StateAsRead() : nullptr; read && frame->isHidden()) {
                state->rect = read->rect;
                state->placement = read->placement;
                state->hidden = read->hidden;
                break;
            }
            // Hidden by itself only: a workspace saved while the main window is hidden (at exit)
            // must not store every alert window as hidden.
            state->hidden = frame->isHidden();
            state->rect = StoredWindowRect(frame);
            state->placement = GetPlacementText(frame);
        }
        break;
    case SimpleAlertHint::SetState:
        // An empty rectangle means there is no stored state, and the hint is ignored.
        if (auto* state = qobject_cast<CSimpleAlertStateHint*>(object); state && frame && !state->rect.isEmpty()) {
            // keepPosition takes only the width and height and leaves the window where it is.
            if (state->keepPosition) {
                frame->resize(state->rect.width(), state->rect.height());
            } else {
                ApplyStoredPlacement(frame, state->rect, state->placement);
                // The state is applied as the window is first shown (View Alerts, or a workspace
                // read before it hides the window again): a placement stored hidden must not hide
                // the window being shown.
                if (frame->isHidden())
                    frame->show();
            }
        }
        break;
    default:
        break;
    }
}

// Line types 1 to 5 map to image columns 0 to 4 and type 7 to column 5; any other type, like a
// non-line alert, gets the plain dot. For example, a triggered alert with line type 4 takes column
// 3, which is image 3 + 3 = 6.
int CSimpleAlertView::AlertImage(const CAlertProfile& alert, bool triggered)
{
    if (alert.m_onLine) {
        int column = -1;
        if (alert.m_lineType >= 1 && alert.m_lineType <= 5)
            column = alert.m_lineType - 1;
        else if (alert.m_lineType == 7)
            column = 5;
        if (column >= 0)
            return (triggered ? 3 : 9) + column;
    }
    return triggered ? 2 : 0;
}

void CSimpleAlertView::InsertAlertItem(QTreeWidgetItem* root, CAlertProfile* alert)
{
    const QString symbol = QString::fromStdString(alert->m_symbol);
    QTreeWidgetItem* node = nullptr;
    // Symbols are matched without regard to case, so "ibm" joins an existing "IBM" node, whose
    // text stays as it was first written.
    for (int i = 0; i < root->childCount() && !node; ++i)
        if (root->child(i)->text(0).compare(symbol, Qt::CaseInsensitive) == 0)
            node = root->child(i);
    if (!node) {
        node = new QTreeWidgetItem(root, QStringList(symbol));
        node->setIcon(0, TreeImages()[1]);
    }
    auto* item = new QTreeWidgetItem(node, QStringList(QString::fromStdString(AlertText(*alert))));
    item->setIcon(0, TreeImages()[AlertImage(*alert, root == m_triggered)]);
    // The record's address goes into the item as a void*, which AlertOf reads back; the record
    // must outlive the item, which RemoveAlertItem and the destructor see to.
    item->setData(0, kAlertRole, QVariant::fromValue<void*>(alert));
    alert->m_treeItem = item;
    // The symbol nodes stay in name order; the alerts under a node keep the order they came in.
    QList<QTreeWidgetItem*> nodes = root->takeChildren();
    std::stable_sort(nodes.begin(), nodes.end(), [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return NameSortsBefore(a->text(0), b->text(0));
    });
    root->addChildren(nodes);
    root->setExpanded(true);
    for (QTreeWidgetItem* n : nodes)
        n->setExpanded(true);
    scrollToItem(item);
}

// The record's handle is cleared before the item is deleted, so it never points to a deleted item;
// calling this for an alert with no item does nothing.
void CSimpleAlertView::RemoveAlertItem(CAlertProfile* alert)
{
    auto* item = static_cast<QTreeWidgetItem*>(alert->m_treeItem);
    alert->m_treeItem = nullptr;
    if (!item)
        return;
    QTreeWidgetItem* node = item->parent();
    delete item;
    // A symbol node left with no alerts is removed, but neither root ever is.
    if (node && node != m_triggered && node != m_pending && node->childCount() == 0)
        delete node;
}

CAlertProfile* CSimpleAlertView::SelectedAlert() const
{
    // Null when the focused selected item is a root or a symbol node rather than an alert.
    return AlertOf(itemFromIndex(GetFocusedSelectedIndex(this)));
}

void CSimpleAlertView::OnTimerTick()
{
    if (!m_doc)
        return;
    // The tick marks nothing modified: watching changes nothing the list stores, and a window
    // counted as changed every second would ask to be saved whatever the user did. A firing that
    // moves an alert under "Triggered" marks it (Fire).
    auto& alerts = m_doc->Alerts();
    // Triggered alerts are skipped; an alert whose formula had errors has nothing to evaluate, and
    // AlertConditionHolds gives false for it.
    for (int i = int(alerts.size()) - 1; i >= 0; --i) {
        CAlertProfile* alert = alerts[size_t(i)].get();
        if (alert->m_triggered)
            continue;
        // A re-arming alert stays pending, so it sounds and broadcasts at every tick while it holds.
        if (AlertConditionHolds(*alert))
            Fire(alert);
    }
}

void CSimpleAlertView::Fire(CAlertProfile* alert)
{
    // Only an alert that does not re-arm is marked triggered and moved under "Triggered"; the move
    // is what marks the document modified.
    if (!alert->m_autoReset) {
        alert->m_triggered = 1;
        RemoveAlertItem(alert);
        InsertAlertItem(m_triggered, alert);
        m_doc->SetModifiedFlag(true);
    }
    // The sound plays unless the preferences silence it, and the broadcast happens only when that
    // service has been set.
    if (!g_AppPreferences.Silence)
        PlayWaveFile(QString::fromStdString(alert->m_sound));
    if (auto& broadcast = CAutoProxy::Services().broadcastAlert)
        broadcast(0, QString::fromStdString(alert->m_symbol), QString::fromStdString(AlertText(*alert)),
                  alert->m_foreColor, alert->m_backColor);
}

bool CSimpleAlertView::RunAlertDialog(CAlertProfile& alert, AlertDialogUse use)
{
    // For Add the dialog keeps its own default title.
    CAddEditAlertDlg dialog(this, false);
    if (use == AlertDialogUse::Clone)
        dialog.setWindowTitle(QStringLiteral("Clone Alert"));
    else if (use == AlertDialogUse::Edit)
        dialog.setWindowTitle(QStringLiteral("Edit Alert"));
    PutCommonFields(dialog, alert);
    dialog.m_target = QString::fromStdString(alert.m_target);
    dialog.m_formula = QString::fromStdString(alert.m_formula);
    // The alert's fields are copied into the dialog before it runs and back only when it is
    // accepted.
    dialog.m_custom = alert.m_custom != 0;
    dialog.m_field = QString::fromStdString(alert.m_field);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    TakeCommonFields(dialog, alert);
    alert.m_target = dialog.m_target.toStdString();
    alert.m_formula = dialog.m_formula.toStdString();
    alert.m_field = dialog.m_field.toStdString();
    alert.m_custom = dialog.m_custom;
    return true;
}

bool CSimpleAlertView::RunLineDialog(CAlertProfile& alert, AlertDialogUse use, const QString& notice)
{
    // The notice, when not empty, tells the user why the line alert as drawn cannot fire.
    CAddAlertOnLineDlg dialog(this);
    dialog.m_notice = notice;
    if (use == AlertDialogUse::Edit)
        dialog.setWindowTitle(QStringLiteral("Edit Alert on Line"));
    PutCommonFields(dialog, alert);
    // A new line alert re-arms unless the user says otherwise; an edited one shows its own
    // choice (ticked regardless, an edit would turn it on unasked).
    if (use == AlertDialogUse::Add)
        dialog.m_autoReset = true;
    // The line kind and description are only shown: after the dialog just the common fields are
    // taken back, so an edit never changes the line itself.
    dialog.m_lineKind = alert.m_lineType;
    dialog.m_lineDescription = QString::fromStdString(alert.m_lineDesc);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    TakeCommonFields(dialog, alert);
    return true;
}

void CSimpleAlertView::AddAlert(const QString& symbol, const QString& formula, const QString& description)
{
    if (!m_doc)
        return;
    auto alert = std::make_unique<CAlertProfile>();
    alert->m_foreColor = m_doc->DefaultFG();
    alert->m_backColor = m_doc->DefaultBG();
    alert->m_symbol = symbol.toStdString();
    alert->m_formula = formula.toStdString();
    // A formula that is blank after trimming leaves the alert as a field-against-target alert.
    alert->m_custom = !formula.trimmed().isEmpty();
    alert->m_description = description.toStdString();
    // A cancelled dialog drops the new record, and nothing is added to the document.
    if (!RunAlertDialog(*alert, AlertDialogUse::Add))
        return;
    AppendPending(std::move(alert));
}

void CSimpleAlertView::AddLineAlert(const QString& symbolInterval, const LineHitInfo& line)
{
    if (!m_doc)
        return;
    auto alert = std::make_unique<CAlertProfile>();
    alert->m_foreColor = m_doc->DefaultFG();
    alert->m_backColor = m_doc->DefaultBG();
    alert->m_symbol = symbolInterval.toStdString();
    // Direction 1 is the default that the dialog then shows for a new line alert.
    alert->m_direction = 1;
    alert->m_lineType = line.kind;
    alert->m_lineDesc = line.description;
    alert->m_lineAnchor = {line.anchor.tag, line.anchor.time, line.anchor.price, line.anchor.extra1};
    alert->m_lineOther = {line.point.tag, line.point.time, line.point.price, line.point.extra1};
    alert->m_lineAlertType = line.geometry;
    // The notice is worked out from the line as drawn, before the alert is marked as on a line.
    if (!RunLineDialog(*alert, AlertDialogUse::Add, QString::fromStdString(LineAlertNotice(*alert, line.newestBar))))
        return;
    // The line's flags and slope are set only after the dialog was accepted, right before the
    // condition is built from them.
    alert->m_onLine = 1;
    alert->m_lineSlope = line.slope;
    alert->m_lineLogScale = line.logScale;
    alert->m_linePureV = line.vertical;
    alert->m_linePureH = line.horizontal;
    AppendPending(std::move(alert));
}

void CSimpleAlertView::AppendPending(std::unique_ptr<CAlertProfile> alert)
{
    // The condition is built before the record goes to the document, so the next timer tick can
    // already evaluate it.
    BuildAlertCondition(*alert);
    CAlertProfile* added = m_doc->AddAlert(std::move(alert));
    m_doc->SetModifiedFlag(true);
    InsertAlertItem(m_pending, added);
}

void CSimpleAlertView::AppendAsRead(std::unique_ptr<CAlertProfile> alert)
{
    // No condition is built here: the reader has already readied each alert, and a triggered one
    // is filed under "Triggered" by RootOf, never made pending again.
    CAlertProfile* added = m_doc->AddAlert(std::move(alert));
    m_doc->SetModifiedFlag(true);
    InsertAlertItem(RootOf(*added), added);
}

QTreeWidgetItem* CSimpleAlertView::RootOf(const CAlertProfile& alert) const
{
    return alert.m_triggered ? m_triggered : m_pending;
}

void CSimpleAlertView::EditAlert(CAlertProfile* alert)
{
    // Whichever dialog matches the alert's kind runs; on cancel the alert and its item stay as
    // they were.
    if (!(alert->m_onLine ? RunLineDialog(*alert, AlertDialogUse::Edit) : RunAlertDialog(*alert, AlertDialogUse::Edit)))
        return;
    m_doc->SetModifiedFlag(true);
    // Re-inserted rather than renamed in place, so an edited symbol moves the alert to its node.
    RemoveAlertItem(alert);
    // Rebuilding the condition also clears the triggered flag, which is why an edited alert is
    // always filed under Pending.
    BuildAlertCondition(*alert);
    InsertAlertItem(m_pending, alert);
}

void CSimpleAlertView::ResetAlert(CAlertProfile* alert)
{
    // The same path as an edit without the dialog: a fresh condition, a cleared triggered flag,
    // and the alert filed under Pending.
    RemoveAlertItem(alert);
    m_doc->SetModifiedFlag(true);
    BuildAlertCondition(*alert);
    InsertAlertItem(m_pending, alert);
}

void CSimpleAlertView::DeleteWhere(const std::function<bool(const CAlertProfile&)>& which)
{
    auto& alerts = m_doc->Alerts();
    // Walks from the end, because DeleteAlert removes the entry from the vector and entries not
    // yet visited must keep their indices.
    for (int i = int(alerts.size()) - 1; i >= 0; --i) {
        CAlertProfile* alert = alerts[size_t(i)].get();
        if (which(*alert)) {
            // The tree item goes first, while the record that holds its handle still exists.
            RemoveAlertItem(alert);
            m_doc->DeleteAlert(alert);
        }
    }
    // The document is marked modified even when no alert matched.
    m_doc->SetModifiedFlag(true);
}

void CSimpleAlertView::OnSelectionChanged()
{
    CAlertProfile* alert = SelectedAlert();
    CSymbolLinkHub* hub = GetSymbolLinkHub();
    if (!alert || !hub || !m_doc)
        return;
    // A line alert keeps "symbol,interval": only its symbol is linked.
    const QString symbol = QString::fromStdString(alert->m_symbol).section(QLatin1Char(','), 0, 0).trimmed();
    hub->SetSymbol(symbol, m_doc->GetSymbolStatus(), 1);
}

void CSimpleAlertView::mousePressEvent(QMouseEvent* event)
{
    // A right click makes the clicked item current first, so the context menu's commands act on
    // that item.
    if (event->button() == Qt::RightButton)
        if (QTreeWidgetItem* item = itemAt(event->position().toPoint()))
            setCurrentItem(item);
    QTreeWidget::mousePressEvent(event);
}

std::vector<std::pair<int, QString>> CSimpleAlertView::MenuRows()
{
    std::vector<std::pair<int, QString>> rows;
    for (const CommandRow& row : kMenu)
        rows.emplace_back(row.text ? row.id : 0, row.text ? QString::fromLatin1(row.text) : QString());
    return rows;
}

QMenu* CSimpleAlertView::CreateContextMenu()
{
    auto* menu = new QMenu(this);
    for (const auto& [id, text] : MenuRows()) {
        if (id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(text);
        a->setData(id);
        // Each action's enabled state is asked of OnCmdMsg with a CCmdUI when the menu is built,
        // and the command itself runs through the same function with a null CCmdUI.
        CCmdUI ui(id);
        OnCmdMsg(id, &ui);
        a->setEnabled(ui.IsEnabled());
        // The structured binding is captured through a copy named id because, before C++20, a
        // lambda cannot capture a structured binding.
        connect(a, &QAction::triggered, this, [this, id = id] {
            const CUserCommand command(m_doc);
            OnCmdMsg(id, nullptr);
        });
    }
    return menu;
}

bool CSimpleAlertView::LoadAlertFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Could not open %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    // The file is read into a temporary document, so a file that fails or holds nothing leaves
    // this document untouched.
    CSimpleAlertDoc read;
    read.Serialize(file, false);
    if (read.Alerts().empty()) {
        *error = QStringLiteral("%1 holds no alerts.").arg(QDir::toNativeSeparators(path));
        return false;
    }
    // The reader readied each alert as it was saved; they are filed so, never made pending again.
    for (auto& alert : read.Alerts())
        AppendAsRead(std::move(alert));
    // After the moves the temporary's vector holds only empty pointers; it is cleared before the
    // temporary is destroyed.
    read.Alerts().clear();
    return true;
}

bool CSimpleAlertView::SaveAlertFile(const QString& path, QString* error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves any earlier file in place.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        m_doc->Serialize(file, true);
        if (file.commit())
            return true;
    }
    *error = QStringLiteral("Could not save %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    return false;
}

void CSimpleAlertView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = CreateContextMenu();
    // exec blocks until the menu closes, and the menu is deleted right after.
    menu->exec(event->globalPos());
    delete menu;
}

// Two uses: with a CCmdUI it only sets whether the command is enabled, and with null it runs the
// command. It returns true for every command in the table and false for any other id.
bool CSimpleAlertView::OnCmdMsg(int id, CCmdUI* ui)
{
    if (!m_doc)
        return false;
    auto& alerts = m_doc->Alerts();
    // any(false) tells whether some alert is pending, and any(true) whether some alert has
    // triggered.
    auto any = [&](bool triggered) {
        return std::any_of(alerts.begin(), alerts.end(),
                           [triggered](const auto& a) { return (a->m_triggered != 0) == triggered; });
    };
    CAlertProfile* selected = SelectedAlert();
    switch (id) {
    case ID_ALERT_PREFERENCES: {
        if (ui)
            return true;
        AlertSheetProperties values{m_doc->GetTitle(), m_doc->DefaultFG(), m_doc->DefaultBG()};
        if (RunAlertSheetProperties(this, values)) {
            m_doc->SetTitle(values.title);
            m_doc->SetDefaultColors(values.fg, values.bg);
            m_doc->SetModifiedFlag(true);
        }
        return true;
    }
    case ID_ADD_ALERT:
        if (!ui)
            AddAlert({}, {}, {});
        return true;
    case ID_LOAD_ALERTS:
    case ID_SAVE_ALERTS: {
        if (ui) {
            // Loading is always possible, while saving needs at least one alert.
            ui->Enable(id == ID_LOAD_ALERTS || !alerts.empty());
            return true;
        }
        const QString filter = QString::fromLatin1(DocTemplateInfoOf(DocKind::SimpleAlert).filterName);
        const QString path = id == ID_LOAD_ALERTS
                                 ? QFileDialog::getOpenFileName(this, QStringLiteral("Load Alerts"), QString(), filter)
                                 : GetSaveFileName(this, QStringLiteral("Save Alerts As"), QString(), filter);
        QString error;
        // An empty path means the file dialog was cancelled, and no message is shown.
        if (!path.isEmpty() && !(id == ID_LOAD_ALERTS ? LoadAlertFile(path, &error) : SaveAlertFile(path, &error)))
            QMessageBox::warning(this, QStringLiteral("Alerts"), error);
        return true;
    }
    case ID_CLONE_ALERT:
        if (ui) {
            ui->Enable(selected && !selected->m_onLine);
            return true;
        }
        if (selected && !selected->m_onLine) {
            auto clone = std::make_unique<CAlertProfile>();
            // The clone takes the source's fields but starts untriggered, so it is filed under
            // Pending even when the source had fired.
            clone->AssignAlertFields(*selected);
            clone->m_triggered = 0;
            if (!RunAlertDialog(*clone, AlertDialogUse::Clone))
                return true;
            AppendPending(std::move(clone));
        }
        return true;
    case ID_EDIT_ALERT:
        if (ui)
            ui->Enable(selected != nullptr);
        else if (selected)
            EditAlert(selected);
        return true;
    case ID_DELETE_ALERT:
        if (ui)
            ui->Enable(selected != nullptr);
        else if (selected)
            DeleteWhere([selected](const CAlertProfile& a) { return &a == selected; });
        return true;
    case ID_DELETE_ALL_ALERTS:
        if (ui)
            ui->Enable(!alerts.empty());
        else if (!alerts.empty() && AskYesNo(this, QStringLiteral("Are you sure you want to delete all alerts?")))
            DeleteWhere([](const CAlertProfile&) { return true; });
        return true;
    case ID_DELETE_ALL_PENDING:
        if (ui)
            ui->Enable(any(false));
        else if (any(false) && AskYesNo(this, QStringLiteral("Are you sure you want to delete all pending alerts?")))
            DeleteWhere([](const CAlertProfile& a) { return !a.m_triggered; });
        return true;
    case ID_DELETE_ALL_TRIGGERED:
        if (ui)
            ui->Enable(any(true));
        else if (any(true) && AskYesNo(this, QStringLiteral("Are you sure you want to delete all triggered alerts?")))
            DeleteWhere([](const CAlertProfile& a) { return a.m_triggered != 0; });
        return true;
    case ID_RESET_ALERT:
        if (ui)
            ui->Enable(selected && selected->m_triggered);
        else if (selected && selected->m_triggered)
            ResetAlert(selected);
        return true;
    case ID_RESET_ALL_ALERTS:
        if (ui) {
            ui->Enable(any(true));
            return true;
        }
        // ResetAlert leaves the vector as it is; it moves each triggered alert under Pending and
        // gives it a new condition.
        for (int i = int(alerts.size()) - 1; i >= 0; --i)
            if (alerts[size_t(i)]->m_triggered)
                ResetAlert(alerts[size_t(i)].get());
        return true;
    default:
        return false;
    }
}
