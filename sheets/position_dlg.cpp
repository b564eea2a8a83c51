/*
 * Keeps a single modeless Position window that edits the position fields of one grid record of the
 * sheet view that owns it. One static state shared by the free functions and the dialog holds the
 * window, the owner view, and the record with the view it came from. Views call
 * SetPositionWindowOwner as they gain or lose the role, UpdatePositionWindow as their current row
 * changes, and ReleasePositionWindow when they go. Apply checks the whole-number fields, writes
 * every field into the record and has the view refresh that row. Each read or write first confirms
 * the record is still a row of that view's grid.
 */
#include "sheets/position_dlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>

#include "util/message_boxes.h"
#include "util/profile_widgets.h"
#include "util/text_format.h"
#include "sheets/grid/grid_ctrl.h"
#include "sheets/sheet_doc.h"
#include "sheets/sheet_view.h"

namespace {

// The section under which the destructor saves the window's place and OpenPositionWindow restores
// it.
const QString kSection = QStringLiteral("PositionV2");

// The one window of the program, the sheet that owns it and the record it shows. The record is
// remembered with the view whose grid holds it, so that a deleted row or a closed sheet is
// noticed before the record is read or written.
struct PositionWindowState {
    QPointer<CPositionDlg> window;
    QPointer<CSgView> owner;
    CGridRow* record = nullptr;
    QPointer<CSgView> recordView;
    std::string symbol;
};

// A function-local static, so every caller shares one state, built on first use.
PositionWindowState& State()
{
    static PositionWindowState state;
    return state;
}

// Null when no record was shown, its view is gone, or its row left the grid, so callers never
// dereference a stale pointer.
const CGridRow* ShownRecord()
{
    PositionWindowState& s = State();
    return IsRowOfView(s.recordView, s.record) ? s.record : nullptr;
}

// Dates are days since 30 December 1899; the picker edits the day and keeps the time of day.
const QDate kDayZero(1899, 12, 30);

// The whole-day part only: 1.75 floors to 1, giving 31 December 1899; NaN or infinity gives day
// zero itself.
QDate DateOfOle(double value)
{
    return std::isfinite(value) ? kDayZero.addDays(qint64(std::floor(value))) : kDayZero;
}

// Keeps the fraction of the old value: a previous 45000.25 with a date 45001 days past day zero
// gives 45001.25. A non-finite previous value gives midnight.
double OleOfDate(const QDate& date, double previous)
{
    const double timeOfDay = std::isfinite(previous) ? previous - std::floor(previous) : 0.0;
    return double(kDayZero.daysTo(date)) + timeOfDay;
}

QString Text(const std::string& s) { return QString::fromStdString(s); }

} // namespace

bool IsRowOfView(const CSgView* view, const CGridRow* record)
{
    // A null view, a view without a grid, or a null record is never a row of that view.
    const CGridCtrl* grid = view ? view->Grid() : nullptr;
    if (!grid || !record)
        return false;
    // Pointers are compared only: a record whose row was deleted is never read.
    for (int r = 0; r < grid->GetRowCount(); ++r)
        if (grid->GetRowRecord(r) == record)
            return true;
    return false;
}

double ParseEnteredPrice(const QString& text)
{
    // A grouped number as the window shows it ("1,250.5") reads back whole.
    return ParsePriceText(RemoveCommas(text.trimmed().toStdString()));
}

CPositionDlg::CPositionDlg(QWidget* parent) : QDialog(parent)
{
    // Numeric object names let controls be found by their ID, as EnableControls does for the Apply
    // button.
    setObjectName(QStringLiteral("342"));
    setWindowTitle(tr("Position"));
    setModal(false);
    // Closing deletes the dialog, and the QPointer in the shared state then reads null, so
    // OpenPositionWindow builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    auto named = [](QWidget* w, int id) {
        w->setObjectName(QString::number(id));
        return w;
    };
    auto* layout = new QGridLayout(this);
    m_useBidAsk = static_cast<QCheckBox*>(named(new QCheckBox(tr("Use Bid/Ask to calculate Profit/Loss"), this), IDC_USE_BID_ASK));
    layout->addWidget(m_useBidAsk, 0, 0, 1, 4);
    m_long = static_cast<QRadioButton*>(named(new QRadioButton(tr("Long"), this), IDC_LONG));
    m_short = static_cast<QRadioButton*>(named(new QRadioButton(tr("Short"), this), IDC_SHORT));
    layout->addWidget(m_long, 1, 0, 1, 2);
    layout->addWidget(m_short, 1, 2, 1, 2);

    auto edit = [&](const QString& label, int id, int row, int column) {
        auto* e = static_cast<QLineEdit*>(named(new QLineEdit(this), id));
        auto* l = new QLabel(label, this);
        l->setBuddy(e);
        layout->addWidget(l, row, column);
        layout->addWidget(e, row, column + 1);
        return e;
    };
    m_shares = edit(tr("# Shares:"), IDC_SHARES, 2, 0);
    m_multiplier = edit(tr("Multiplier:"), IDC_MULTIPLIER, 2, 2);
    m_basis = edit(tr("Basis:"), IDC_BASIS, 3, 0);
    m_exitPrice = edit(tr("Exit Price:"), IDC_EXIT_PRICE, 3, 2);
    m_commission = edit(tr("Commission:"), IDC_COMMISSION, 4, 0);
    m_stop = edit(tr("Stop"), IDC_STOP, 4, 2);

    auto date = [&](const QString& label, int id, int column) {
        auto* d = static_cast<QDateTimeEdit*>(named(new QDateTimeEdit(this), id));
        d->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
        d->setCalendarPopup(true);
        d->setMinimumDate(QDate(100, 1, 1));
        auto* l = new QLabel(label, this);
        l->setBuddy(d);
        layout->addWidget(l, 5, column);
        layout->addWidget(d, 5, column + 1);
        return d;
    };
    m_entryDate = date(tr("Entry Date:"), IDC_ENTRY_DATE, 0);
    m_exitDate = date(tr("Exit Date:"), IDC_EXIT_DATE, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto button = [&](const QString& text, int id) {
        auto* b = static_cast<QPushButton*>(named(new QPushButton(text, this), id));
        // With auto-default off on every button, Enter goes only to Apply, the one default button.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    QPushButton* apply = button(tr("&Apply"), IDC_APPLY);
    apply->setDefault(true);
    connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(button(tr("&Close"), IDC_CLOSE), &QPushButton::clicked, this, &QWidget::close);
    // Cancel runs reject, which closes without Apply; the Close button and the title bar go
    // through closeEvent, which applies first.
    connect(button(tr("Cancel"), IDC_CANCEL), &QPushButton::clicked, this, &CPositionDlg::reject);
    layout->addLayout(buttons, 6, 0, 1, 4);

    m_long->setChecked(true);
    m_useBidAsk->setChecked(true);
    PositionWindowState& s = State();
    // With an owner but no live record, the controls stay enabled and keep their defaults: Long
    // and Bid/Ask checked, empty fields.
    if (s.owner && ShownRecord())
        ShowRecord(s.symbol, *s.record);
    else if (!s.owner)
        EnableControls(false);
    m_shares->setFocus();
}

CPositionDlg::~CPositionDlg()
{
    // Runs on every close, since the window deletes itself.
    SaveWindowPos(this, kSection, true);
}

void CPositionDlg::EnableControls(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_useBidAsk, m_long, m_short, m_shares, m_multiplier, m_basis,
                                                      m_exitPrice, m_commission, m_stop, m_entryDate, m_exitDate})
        w->setEnabled(on);
    if (auto* apply = findChild<QPushButton*>(QString::number(IDC_APPLY)))
        apply->setEnabled(on);
}

void CPositionDlg::ShowRecord(const std::string& symbol, const CGridRow& record)
{
    // An empty symbol disables the controls, though the record's values are still shown.
    EnableControls(!symbol.empty());
    setWindowTitle(symbol.empty() ? tr("Position - (No Symbol)") : tr("Position - ") + Text(symbol));
    // Any nonzero m_position checks the box; Apply writes back only 1 or 0.
    m_useBidAsk->setChecked(record.m_position != 0);
    (record.m_long ? m_long : m_short)->setChecked(true);
    m_shares->setText(QString::number(record.m_shares));
    m_multiplier->setText(QString::number(record.m_multiplier));
    m_basis->setText(Text(FormatTrimmedDecimal(record.m_basis)));
    m_exitPrice->setText(Text(FormatTrimmedDecimal(record.m_exitPrice)));
    m_commission->setText(Text(FormatGroupedNumber(record.m_commission)));
    m_stop->setText(Text(FormatTrimmedDecimal(record.m_stop)));
    // A field shows the start of its figure: scrolled to its end, as a new text leaves it, a
    // figure wider than the field would show its last digits without sign or leading digits.
    for (QLineEdit* e : {m_shares, m_multiplier, m_basis, m_exitPrice, m_commission, m_stop})
        e->setCursorPosition(0);
    m_entryDate->setDate(DateOfOle(record.m_entryDate));
    m_exitDate->setDate(DateOfOle(record.m_exitDate));
    m_shares->setFocus();
}

bool CPositionDlg::Apply()
{
    PositionWindowState& s = State();
    CSgView* view = s.recordView;
    // True with nothing written when there is no owner, the record is gone, or its view is null,
    // so a close still goes ahead. Only a bad whole number returns false.
    if (!s.owner || !ShownRecord() || !view)
        return true;
    // Whole numbers are checked before anything is written, so a typing slip changes nothing.
    int shares = 0, multiplier = 0;
    for (auto [edit, out] : {std::pair{m_shares, &shares}, std::pair{m_multiplier, &multiplier}}) {
        bool ok = false;
        *out = edit->text().trimmed().toInt(&ok);
        if (!ok) {
            ShowMessageBox(this, tr("Please enter an integer."), QMessageBox::Warning, QMessageBox::Ok);
            edit->setFocus();
            edit->selectAll();
            return false;
        }
    }
    CGridRow& record = *s.record;
    record.m_long = m_long->isChecked() ? 1 : 0;
    record.m_shares = shares;
    record.m_multiplier = multiplier;
    record.m_position = m_useBidAsk->isChecked() ? 1 : 0;
    // The old value is passed so the picked day replaces the date while the stored time of day
    // stays.
    record.m_entryDate = OleOfDate(m_entryDate->date(), record.m_entryDate);
    record.m_exitDate = OleOfDate(m_exitDate->date(), record.m_exitDate);
    record.m_basis = ParseEnteredPrice(m_basis->text());
    record.m_exitPrice = ParseEnteredPrice(m_exitPrice->text());
    record.m_stop = ParseEnteredPrice(m_stop->text());
    record.m_commission = ParseEnteredPrice(m_commission->text());
    view->UpdatePositionRow(record);
    m_shares->setFocus();
    return true;
}

void CPositionDlg::closeEvent(QCloseEvent* event)
{
    // Closing from the title bar stores the fields like "Close"; "Cancel" does not.
    if (!m_closing && !Apply()) {
        event->ignore();
        return;
    }
    // Set before Apply can run again: a second closeEvent for the same close skips it.
    m_closing = true;
    // Only clears the slot if it still holds this window, leaving any newer one in place.
    if (State().window == this)
        State().window = nullptr;
    // Not the dialog's own handler: it would reject, and rejecting closes again.
    QWidget::closeEvent(event);
}

void CPositionDlg::reject()
{
    // Marks the close as a cancel, so closeEvent skips Apply.
    m_closing = true;
    close();
}

// --- the window's state --------------------------------------------------------------------------

CPositionDlg* OpenPositionWindow(QWidget* parent)
{
    PositionWindowState& s = State();
    // Built only when none exists; an open window is just raised, and its position is restored
    // only on creation.
    if (!s.window) {
        s.window = new CPositionDlg(parent);
        RestoreWindowPos(s.window, kSection, true, false);
    }
    s.window->show();
    s.window->raise();
    s.window->activateWindow();
    return s.window;
}

CPositionDlg* PositionWindow() { return State().window; }

CSgView* PositionWindowOwner() { return State().owner; }

void SetPositionWindowOwner(CSgView* view, bool activate)
{
    PositionWindowState& s = State();
    // Losing the role clears the owner only when that view holds it, so a view that lost the role
    // earlier cannot unset a newer owner.
    if (activate)
        s.owner = view;
    else if (s.owner == view)
        s.owner = nullptr;
    if (s.window)
        s.window->EnableControls(s.owner != nullptr);
}

void UpdatePositionWindow(CSgView* view, const std::string& symbol, CGridRow* record)
{
    PositionWindowState& s = State();
    // Only the owner's records are shown. The same record from the same view is not shown again,
    // so fields typed but not yet applied stay as they are.
    if (!view || view != s.owner || !record || (record == s.record && s.recordView == view))
        return;
    s.record = record;
    s.recordView = view;
    s.symbol = symbol;
    if (s.window)
        s.window->ShowRecord(symbol, *record);
}

void ReleasePositionWindow(CSgView* view)
{
    SetPositionWindowOwner(view, false);
    PositionWindowState& s = State();
    // Forgets the record only if this view's grid held it; a record shown from another view stays.
    if (s.recordView == view) {
        s.record = nullptr;
        s.recordView = nullptr;
        s.symbol.clear();
    }
}
