#pragma once
// A symbol and interval bar as the symbol link hub sees it: the program's symbol bar implements
// it and registers itself with the hub.

#include <QChar>
#include <QString>

class QWidget;

class ISymbolBar {
public:
    virtual QWidget* BarWidget() = 0;
    virtual QString GetSymbolText() const = 0;
    virtual QString GetIntervalText() const = 0;
    virtual bool IsAllSessionsChecked() const = 0;
    virtual void SetAllSessions(bool state) = 0;
    virtual int SymbolGroup() const = 0;
    virtual int IntervalGroup() const = 0;
    virtual void SetSymbolGroup(int group) = 0;
    virtual void SetIntervalGroup(int group) = 0;
    virtual void ShowSymbol(const QString& text) = 0;
    virtual void ShowInterval(const QString& text) = 0;
    virtual void ShowSymbolAndInterval(const QString& symbol, const QString& interval) = 0;
    virtual void StartSymbolEntry(QChar character, QWidget* returnWindow) = 0;
    virtual void StartIntervalEntry(QChar character, QWidget* returnWindow) = 0;
    virtual void Apply() = 0;

protected:
    ~ISymbolBar() = default;
};
