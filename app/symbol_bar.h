#pragma once

#include "framework/symbol_bar_interface.h"
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class QComboBox;
class QCheckBox;
class QPushButton;
class QSettings;

// The edit inside the symbol combo: ',' moves on to the interval combo instead of being typed.
class CSymbolBarEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CSymbolBarEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
    void SetNextWindow(QWidget* next) { m_next = next; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QWidget> m_next;
};

// The symbol and interval bar ("Expression Bar1"): the user types or picks a symbol and an
// interval, chooses the link colour groups the bar listens to and the all-sessions flag; what
// is applied goes to the symbol-link hub, and changes arriving through the hub show here.
// Controls carry their designed ids as object names: 1015 symbol, 1008 interval, 1085 symbol
// group, 1086 interval group, 1114 "All", 1016 the default button.
class CSymbolBar : public QWidget, public ISymbolBar {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Expression Bar1";   // also its profile section

    explicit CSymbolBar(QWidget* parent = nullptr);

    void Initialise();   // after creation: groups, lists and check state from the profile
    void SaveLists();    // at frame close

    QWidget* BarWidget() override { return this; }
    QString GetSymbolText() const override;
    QString GetIntervalText() const override;
    bool IsAllSessionsChecked() const override;
    void SetAllSessions(bool state) override;
    int SymbolGroup() const override { return m_symbolGroup; }
    int IntervalGroup() const override { return m_intervalGroup; }
    void SetSymbolGroup(int group) override;     // ignored while "DontUpdateExprBar" is set
    void SetIntervalGroup(int group) override;
    void ShowSymbol(const QString& text) override;
    void ShowInterval(const QString& text) override;
    void ShowSymbolAndInterval(const QString& symbol, const QString& interval) override;
    void StartSymbolEntry(QChar character, QWidget* returnWindow) override;
    void StartIntervalEntry(QChar character, QWidget* returnWindow) override;
    void Apply() override;
    // Where the bar's default command goes (the main frame's command route). Until one is set,
    // the bar applies itself.
    void SetCommandRoute(std::function<void(int)> route) { m_commandRoute = std::move(route); }

    QStringList SymbolItems() const;
    QStringList IntervalItems() const;
    void ClearSymbols();
    void RestoreDefaultIntervals();
    void SetLists(const QStringList& symbols, const QStringList& intervals);

    static QStringList DefaultIntervals();

    QComboBox* SymbolCombo() const { return m_symbol; }
    QComboBox* IntervalCombo() const { return m_interval; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnSymbolPicked(int index);
    void OnIntervalPicked(int index);
    void OnAllClicked();
    void OnGroupComboChanged(bool symbolGroup, int index);
    void SendApplyCommand();
    void LeaveField(QComboBox* field, QEvent* focusOut);
    void StoreGroup(bool symbolGroup, int group);   // shown, kept and written to the profile
    void ShowProperties();
    static void ShowInCombo(QComboBox* combo, const QString& text);
    static QString AddAndSelect(QComboBox* combo, const QString& text);
    static int FindItem(const QComboBox* combo, const QString& text);

    QComboBox* m_symbol = nullptr;
    QComboBox* m_interval = nullptr;
    QComboBox* m_symbolGroupCombo = nullptr;
    QComboBox* m_intervalGroupCombo = nullptr;
    QCheckBox* m_all = nullptr;
    QPushButton* m_apply = nullptr;
    CSymbolBarEdit* m_symbolEdit = nullptr;
    QPointer<QWidget> m_returnWindow;
    std::function<void(int)> m_commandRoute;
    int m_symbolGroup = 0;
    int m_intervalGroup = 0;
    bool m_filling = false;   // set while the bar fills its own combos
    bool m_leavingField = false;   // set while a field handles losing the focus
};
