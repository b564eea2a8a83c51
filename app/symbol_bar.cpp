#include "app/symbol_bar.h"

#include "framework/app_command_ids.h"
#include "app/sym_intv_properties_dlg.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QVBoxLayout>

#include "util/app_preferences.h"
#include "util/owner_draw_combo.h"
#include "util/profile.h"
#include "framework/symbol_link_hub.h"
#include "marketdata/data_feed.h"

namespace {
constexpr int kFeedCapabilities = 20006;
constexpr unsigned kCapAllSessions = 0x08;
constexpr unsigned kCapInterval = 0x80;

// The bar's lists (symbols, intervals and the two link groups) drop down as tall as their items,
// up to the screen, which the list box itself keeps to; and as wide as their widest item, so that
// no item is cut or shortened. The link groups are the owner-drawn link-colour pickers every
// dialog uses.
template <class Combo>
class CDropDownToItems final : public Combo {
public:
    template <class... Args>
    explicit CDropDownToItems(Args&&... args) : Combo(std::forward<Args>(args)...)
    {
        this->view()->setTextElideMode(Qt::ElideNone);
    }

    void showPopup() override
    {
        this->setMaxVisibleItems(std::max(1, this->count()));
        QAbstractItemView* list = this->view();
        int widest = 0;
        for (int row = 0; row < this->count(); ++row)
            widest = std::max(widest,
                              list->sizeHintForIndex(this->model()->index(row, this->modelColumn())).width());
        // Room too for the scroll bar a list taller than the screen gets, and the list's frame.
        const int extra =
            2 * list->frameWidth() + this->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
        list->setMinimumWidth(widest + extra);
        Combo::showPopup();
    }
};

} // namespace

void CSymbolBarEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->text() == QLatin1String(",") && m_next) {
        m_next->setFocus(Qt::OtherFocusReason);
        if (auto* combo = qobject_cast<QComboBox*>(m_next.data()))
            if (combo->lineEdit())
                combo->lineEdit()->selectAll();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

CSymbolBar::CSymbolBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SymbolBar"));
    setWindowTitle(QString::fromLatin1(kCaption));

    m_symbol = new CDropDownToItems<QComboBox>(this);
    m_symbol->setObjectName(QStringLiteral("1015"));
    m_symbol->setEditable(true);
    m_symbol->setInsertPolicy(QComboBox::NoInsert);
    m_symbolEdit = new CSymbolBarEdit(m_symbol);
    m_symbol->setLineEdit(m_symbolEdit);
    m_symbol->setMinimumContentsLength(10);

    m_interval = new CDropDownToItems<QComboBox>(this);
    m_interval->setObjectName(QStringLiteral("1008"));
    m_interval->setEditable(true);
    m_interval->setInsertPolicy(QComboBox::NoInsert);
    // Wide enough for every built-in interval ("Quarterly"), in the field and in its list.
    int longest = 0;
    for (const QString& interval : DefaultIntervals())
        longest = std::max(longest, int(interval.size()));
    m_interval->setMinimumContentsLength(longest);

    m_symbolGroupCombo = new CDropDownToItems<COwnerDrawCombo>(COwnerDrawCombo::Kind::LinkColor, this);
    m_symbolGroupCombo->setObjectName(QStringLiteral("1085"));
    auto* intervalGroups = new CDropDownToItems<COwnerDrawCombo>(COwnerDrawCombo::Kind::LinkColor, this);
    intervalGroups->setObjectName(QStringLiteral("1086"));
    intervalGroups->SetIntervalGroupImages(true);
    m_intervalGroupCombo = intervalGroups;
    m_all = new QCheckBox(QStringLiteral("All"), this);
    m_all->setObjectName(QStringLiteral("1114"));
    m_apply = new QPushButton(QStringLiteral("Button1"), this);
    m_apply->setObjectName(QStringLiteral("1016"));
    m_apply->setToolTip(QStringLiteral("Apply symbol and interval"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(3);
    layout->addWidget(m_symbolGroupCombo);
    layout->addWidget(m_symbol, 2);
    layout->addWidget(m_intervalGroupCombo);
    layout->addWidget(m_interval, 1);
    layout->addWidget(m_all);
    layout->addWidget(m_apply);

    // Enter anywhere in the bar presses the default button. An editable combo keeps the keyboard
    // focus itself (its field is a focus proxy) and hands keys to the field directly, past the
    // field's filters: Enter is caught at both.
    for (QWidget* control : std::initializer_list<QWidget*>{m_symbolGroupCombo, m_symbol, m_intervalGroupCombo,
                                                            m_interval, m_all, m_apply})
        control->installEventFilter(this);
    for (QComboBox* combo : {m_symbol, m_interval})
        if (combo->lineEdit())
            combo->lineEdit()->installEventFilter(this);

    connect(m_symbol, qOverload<int>(&QComboBox::activated), this, &CSymbolBar::OnSymbolPicked);
    connect(m_interval, qOverload<int>(&QComboBox::activated), this, &CSymbolBar::OnIntervalPicked);
    connect(m_all, &QCheckBox::clicked, this, &CSymbolBar::OnAllClicked);
    connect(m_apply, &QPushButton::clicked, this, &CSymbolBar::SendApplyCommand);
    connect(m_symbolGroupCombo, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { OnGroupComboChanged(true, i); });
    connect(m_intervalGroupCombo, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { OnGroupComboChanged(false, i); });
}

QStringList CSymbolBar::DefaultIntervals()
{
    return {"1", "5", "10", "15", "30", "60", "Daily", "Weekly", "Monthly", "Quarterly",
            "Yearly", "Tick"};
}

void CSymbolBar::Initialise()
{
    m_filling = true;
    m_symbolEdit->SetNextWindow(m_interval);
    const QString section = QString::fromLatin1(kCaption);
    m_symbolGroup = ColorGroupFromName(GetProfileString(section, "SIS", "White"));
    m_intervalGroup = ColorGroupFromName(GetProfileString(section, "II", "White"));
    FillLinkColorCombo(m_symbolGroupCombo, m_symbolGroup);
    FillLinkColorCombo(m_intervalGroupCombo, m_intervalGroup);
    m_all->setChecked(GetProfileYesNo(section, "AllSessions", 0) != 0);

    if (g_pDataFeed) {
        const unsigned bits = g_pDataFeed->GetParam(kFeedCapabilities);
        m_interval->setEnabled(bits & kCapInterval);
        m_all->setEnabled(bits & kCapAllSessions);
        if (!(bits & kCapInterval) && !(bits & kCapAllSessions))
            m_intervalGroupCombo->setEnabled(false);
    }

    auto loadList = [&](QComboBox* combo, const char* countKey, const char* itemKey,
                        const char* selKey, bool defaults) {
        combo->clear();
        const int count = ProfileListLength(section, QString::fromLatin1(countKey),
                                            QString::fromLatin1(itemKey).section(QLatin1Char('%'), 0, 0));
        const QString selected = GetProfileString(section, selKey);
        if (count <= 0 && defaults) {
            combo->addItems(DefaultIntervals());
            combo->setCurrentIndex(0);
            combo->setEditText(QStringLiteral("1"));
            return;
        }
        combo->setEditText(QString());
        for (int i = 0; i < count; ++i) {
            const QString item = GetProfileString(section, QString::fromLatin1(itemKey).arg(i)).trimmed();
            if (item.isEmpty())
                continue;
            combo->addItem(item);
            if (item == selected) {
                combo->setCurrentIndex(combo->count() - 1);
                combo->setEditText(item);
            }
        }
    };
    loadList(m_symbol, "SymbolCount", "Symbol%1", "SymbolSel", false);
    loadList(m_interval, "IntervalCount", "Interval%1", "IntervalSel", true);
    m_filling = false;
}

void CSymbolBar::SaveLists()
{
    const QString section = QString::fromLatin1(kCaption);
    WriteProfileYesNo(section, "AllSessions", m_all->isChecked() ? 1 : 0);
    auto saveList = [&](QComboBox* combo, const char* countKey, const char* itemKey,
                        const char* selKey) {
        WriteProfileInt(section, countKey, combo->count());
        for (int i = 0; i < combo->count(); ++i)
            WriteProfileString(section, QString::fromLatin1(itemKey).arg(i), combo->itemText(i));
        WriteProfileString(section, selKey, combo->currentIndex() >= 0 ? combo->itemText(combo->currentIndex()) : QString());
    };
    saveList(m_symbol, "SymbolCount", "Symbol%1", "SymbolSel");
    saveList(m_interval, "IntervalCount", "Interval%1", "IntervalSel");
}

QString CSymbolBar::GetSymbolText() const { return m_symbol->currentText().trimmed(); }
QString CSymbolBar::GetIntervalText() const { return m_interval->currentText().trimmed(); }
bool CSymbolBar::IsAllSessionsChecked() const { return m_all->isChecked(); }
void CSymbolBar::SetAllSessions(bool state) { m_all->setChecked(state); }

void CSymbolBar::SetSymbolGroup(int group)
{
    if (g_AppPreferences.DontUpdateExprBar)
        return;
    StoreGroup(true, group);
}

void CSymbolBar::SetIntervalGroup(int group)
{
    if (g_AppPreferences.DontUpdateExprBar)
        return;
    StoreGroup(false, group);
}

// The group the bar shows is the one it keeps, whoever set it (the user's pick or an activated
// window), so the next start shows and sends what the bar showed at exit.
void CSymbolBar::StoreGroup(bool symbolGroup, int group)
{
    const QString section = QString::fromLatin1(kCaption);
    const QString name = QString::fromLatin1(ColorGroupName(group));
    if (symbolGroup) {
        m_symbolGroup = group;
        m_symbolGroupCombo->setCurrentIndex(group);
        WriteProfileString(section, "SIS", name);
    } else {
        m_intervalGroup = group;
        m_intervalGroupCombo->setCurrentIndex(group);
        WriteProfileString(section, "II", name);
    }
}

// The bar's one rule for which item a text names: the whole text, without regard to case.
int CSymbolBar::FindItem(const QComboBox* combo, const QString& text)
{
    return combo->findText(text, Qt::MatchFixedString);
}

void CSymbolBar::ShowInCombo(QComboBox* combo, const QString& text)
{
    if (text.isEmpty())
        return;
    const int found = FindItem(combo, text);
    if (found >= 0)
        combo->setCurrentIndex(found);
    combo->setEditText(text.trimmed());
}

void CSymbolBar::ShowSymbol(const QString& text) { ShowInCombo(m_symbol, text); }
void CSymbolBar::ShowInterval(const QString& text) { ShowInCombo(m_interval, text); }

void CSymbolBar::ShowSymbolAndInterval(const QString& symbol, const QString& interval)
{
    ShowSymbol(symbol);
    ShowInterval(interval);
}

void CSymbolBar::StartSymbolEntry(QChar character, QWidget* returnWindow)
{
    m_returnWindow = returnWindow;
    m_symbol->setFocus(Qt::OtherFocusReason);
    m_symbol->setEditText(QString(character));
    m_symbolEdit->setCursorPosition(1);
}

void CSymbolBar::StartIntervalEntry(QChar character, QWidget* returnWindow)
{
    m_returnWindow = returnWindow;
    m_interval->setFocus(Qt::OtherFocusReason);
    if (character.isNull()) {
        if (m_interval->lineEdit())
            m_interval->lineEdit()->selectAll();
        return;
    }
    m_interval->setEditText(QString(character));
    if (m_interval->lineEdit())
        m_interval->lineEdit()->setCursorPosition(1);
}

// The text applied: the list's own item when it holds one of that name.
QString CSymbolBar::AddAndSelect(QComboBox* combo, const QString& text)
{
    const int found = FindItem(combo, text);
    QString applied = text;
    if (found < 0 && !text.isEmpty()) {
        combo->addItem(text);
        combo->setCurrentIndex(combo->count() - 1);
    } else if (found >= 0) {
        combo->setCurrentIndex(found);
        applied = combo->itemText(found);
    }
    combo->setEditText(applied);
    return applied;
}

void CSymbolBar::Apply()
{
    m_filling = true;
    const QString symbol = AddAndSelect(m_symbol, CSymbolLinkHub::QualifySymbol(GetSymbolText()));
    const QString interval = AddAndSelect(m_interval, GetIntervalText());
    const QString shortInterval = ShortIntervalText(interval);
    m_symbolEdit->selectAll();
    if (m_interval->lineEdit())
        m_interval->lineEdit()->selectAll();
    m_filling = false;
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        hub->SetSymbolAndIntervalFromBar(symbol, shortInterval, IsAllSessionsChecked() ? 1 : 0,
                                         m_symbolGroup, m_intervalGroup);
    if (m_returnWindow)
        m_returnWindow->setFocus(Qt::OtherFocusReason);
}

// Enter and the default button press one command, which the frame answers by applying the bar
// holding the focus. A bar on no frame answers its own button.
void CSymbolBar::SendApplyCommand()
{
    if (m_commandRoute)
        m_commandRoute(AppCommandIds::ID_SYMBOL_BAR_APPLY);
    else
        Apply();
}

void CSymbolBar::OnSymbolPicked(int index)
{
    if (m_filling || m_leavingField || index < 0)
        return;
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        hub->SetSymbolFromBar(m_symbol->itemText(index), IsAllSessionsChecked() ? 1 : 0, m_symbolGroup);
}

void CSymbolBar::OnIntervalPicked(int index)
{
    if (m_filling || m_leavingField || index < 0)
        return;
    if (CSymbolLinkHub* hub = GetSymbolLinkHub())
        hub->SetIntervalFromBar(m_interval->itemText(index), IsAllSessionsChecked() ? 1 : 0,
                                m_intervalGroup);
}

void CSymbolBar::OnAllClicked()
{
    // The flag travels with the value the hub takes it from.
    if (g_AppPreferences.AllSessions)
        OnSymbolPicked(m_symbol->currentIndex());
    else
        OnIntervalPicked(m_interval->currentIndex());
}

void CSymbolBar::OnGroupComboChanged(bool symbolGroup, int index)
{
    if (index < 0)
        return;
    StoreGroup(symbolGroup, index);
}

bool CSymbolBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            m_apply->click();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Losing the focus to a window outside the bar ends the quick entry.
        QWidget* focus = QApplication::focusWidget();
        if (!focus || !isAncestorOf(focus))
            m_returnWindow = nullptr;
        QComboBox* field = watched == m_symbol || watched == m_symbolEdit ? m_symbol
                           : watched == m_interval || watched == m_interval->lineEdit() ? m_interval
                                                                                       : nullptr;
        if (field && !m_leavingField) {
            LeaveField(field, event);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Leaving a field applies nothing: Qt's editable combo takes a text equal to one of its items as
// that item picked when its field loses the focus. Only Enter and a pick from the list apply, and
// the item the bar holds (which "All" hands over) stays the one last applied or picked.
void CSymbolBar::LeaveField(QComboBox* field, QEvent* focusOut)
{
    const int held = field->currentIndex();
    const QString text = field->currentText();
    m_leavingField = true;
    static_cast<QObject*>(field)->event(focusOut);
    m_leavingField = false;
    if (field->currentIndex() != held) {
        m_filling = true;
        field->setCurrentIndex(held);
        field->setEditText(text);
        m_filling = false;
    }
}

QStringList CSymbolBar::SymbolItems() const
{
    QStringList items;
    for (int i = 0; i < m_symbol->count(); ++i)
        items << m_symbol->itemText(i);
    return items;
}

QStringList CSymbolBar::IntervalItems() const
{
    QStringList items;
    for (int i = 0; i < m_interval->count(); ++i)
        items << m_interval->itemText(i);
    return items;
}

void CSymbolBar::ClearSymbols()
{
    m_symbol->clear();
}

void CSymbolBar::RestoreDefaultIntervals()
{
    m_interval->clear();
    m_interval->addItems(DefaultIntervals());
}

void CSymbolBar::SetLists(const QStringList& symbols, const QStringList& intervals)
{
    const QString symbolText = m_symbol->currentText();
    const QString intervalText = m_interval->currentText();
    m_symbol->clear();
    m_interval->clear();
    for (const QString& s : symbols)
        if (!s.trimmed().isEmpty())
            m_symbol->addItem(s.trimmed());
    for (const QString& s : intervals)
        if (!s.trimmed().isEmpty())
            m_interval->addItem(s.trimmed());
    m_symbol->setEditText(symbolText);
    m_interval->setEditText(intervalText);
}

void CSymbolBar::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* clear = menu.addAction(QStringLiteral("Clear all Symbols"));
    clear->setData(33022);
    QAction* restore = menu.addAction(QStringLiteral("Clear and Restore Intervals"));
    restore->setData(33023);
    menu.addSeparator();
    QAction* props = menu.addAction(QStringLiteral("Properties..."));
    props->setData(33452);
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == clear)
        ClearSymbols();
    else if (chosen == restore)
        RestoreDefaultIntervals();
    else if (chosen == props)
        ShowProperties();
}

void CSymbolBar::ShowProperties()
{
    CSymIntvPropertiesDlg dialog(SymbolItems(), IntervalItems(), this);
    if (dialog.exec() == QDialog::Accepted)
        SetLists(dialog.m_symbols, dialog.m_intervals);
}
