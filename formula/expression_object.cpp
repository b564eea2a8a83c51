#include "formula/expression_object.h"

#include <atomic>
#include <new>
#include <utility>

#include "formula/parser.h"

namespace {
std::atomic<int> g_liveObjects{0};
std::function<void()> g_lastReleased;
}

ExpressionObject::ExpressionObject(QObject* parent) : QObject(parent) { ++g_liveObjects; }

ExpressionObject::~ExpressionObject()
{
    m_parser.reset();
    if (--g_liveObjects == 0 && g_lastReleased)
        g_lastReleased();
}

int ExpressionObject::LiveCount() { return g_liveObjects.load(); }

void ExpressionObject::SetLastReleasedHandler(std::function<void()> handler)
{
    g_lastReleased = std::move(handler);
}

bool ExpressionObject::CreateExpression(const QString& symbol, const QString& expression)
{
    m_parser.reset();
    m_symbol = symbol;
    m_expression = expression;
    std::unique_ptr<TParser> parser(new (std::nothrow) TParser(
        symbol.toStdString(), std::string(), expression.toStdString(), 0));
    if (!parser)
        return false;
    parser->Parse(1, 0, 0, 0);
    m_parser = std::move(parser);
    return m_parser->GetErrorCount() == 0;
}

int ExpressionObject::GetErrorCount() { return m_parser ? m_parser->GetErrorCount() : 0; }

QString ExpressionObject::GetErrorString(int index)
{
    return m_parser ? QString::fromStdString(m_parser->GetErrorString(index)) : QString();
}

double ExpressionObject::GetValue()
{
    return (m_parser && m_parser->HasValue()) ? m_parser->GetValue() : 0.0;
}

QString ExpressionObject::GetString()
{
    return m_parser ? QString::fromStdString(m_parser->GetValueText()) : QString();
}

bool ExpressionObject::IsChanged() { return m_parser && m_parser->IsChanged(); }

void ExpressionObject::ClearChanged()
{
    if (m_parser)
        m_parser->ClearChanged();
}

QString ExpressionObject::GetSymbol() { return m_symbol; }
QString ExpressionObject::GetExpression() { return m_expression; }
