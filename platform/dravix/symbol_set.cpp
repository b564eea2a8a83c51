#include "platform/dravix/symbol_set.h"

#include "platform/dravix/engine.h"

using Lock = std::lock_guard<std::recursive_mutex>;

SymbolSet::SymbolSet(std::string expression) : DravixSet(std::move(expression)) {}

SymbolSet::~SymbolSet() = default;

bool SymbolSet::Init()
{
    {
        Lock lock(m_readLock);
        m_pending = true;
    }
    if (!m_engine) return false;
    dravix::detail::Engine::Request r;
    r.kind = dravix::detail::Engine::RequestKind::Symbols;
    r.set = m_engine->Find(this);
    if (!r.set || !m_engine->Submit(std::move(r))) return false;
    Lock lock(m_readLock);
    return !m_pending;
}

const char* SymbolSet::GetString(long index, short field) const
{
    Lock lock(m_readLock);
    if (index < 0 || index >= static_cast<long>(m_rows.size())) return nullptr;
    const auto& row = m_rows[static_cast<size_t>(index)];
    if (field < 0 || static_cast<size_t>(field) >= row.size()) return nullptr;
    return row[static_cast<size_t>(field)].c_str();
}

std::uint32_t SymbolSet::GetNSymbols() const
{
    Lock lock(m_readLock);
    return static_cast<std::uint32_t>(m_rows.size());
}

int SymbolSet::GetNFields() const
{
    Lock lock(m_readLock);
    return m_nFields;
}
