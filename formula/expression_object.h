#pragma once
// ExpressionObject: the formula engine for outside programs ("SkellanQuote.ExpressionObject").
// A client creates one object per formula, hands it a symbol and a formula text, polls whether
// the value changed and reads the value, its text and the error lines. The object holds one
// TParser bound to live market data exactly as a quote-sheet formula column is (push
// recomputation).
//
// Over D-Bus (session bus only) the methods are those of the interface
// "SkellanQuote.ExpressionObject" on the objects that CExpressionObjectServer creates
// (formula/expression_object_server.h). Calls arrive on the main thread.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class TParser;

class ExpressionObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "SkellanQuote.ExpressionObject")
    Q_CLASSINFO("ClassId", "{1B49DD94-AD10-11D3-977B-0060977EE84E}")
    Q_CLASSINFO("InterfaceId", "{1B49DD93-AD10-11D3-977B-0060977EE84E}")

public:
    explicit ExpressionObject(QObject* parent = nullptr);
    ~ExpressionObject() override;

    // Objects alive now (the application stays open while outside clients hold any).
    static int LiveCount();
    // Called (main thread) each time the last live object goes, so that a close put off for the
    // clients' sake can go on. One handler; an empty function removes it. The handler runs inside
    // the object's destructor: it should only post work, never delete the server.
    static void SetLastReleasedHandler(std::function<void()> handler);

public slots:
    // Replaces the held formula: stores both texts, compiles and binds a new parser; true when
    // it has no error lines.
    bool CreateExpression(const QString& symbol, const QString& expression);
    int GetErrorCount();
    QString GetErrorString(int index);
    // The last value once one was computed; 0.0 before that.
    double GetValue();
    // The text of a one-token formula's last value (at most 63 characters).
    QString GetString();
    bool IsChanged();
    void ClearChanged();
    QString GetSymbol();
    QString GetExpression();

private:
    std::unique_ptr<TParser> m_parser;
    QString m_symbol;
    QString m_expression;
};
