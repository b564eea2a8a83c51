#include "platform/dravix/top_list_set.h"

#include "platform/dravix/engine.h"

using Lock = std::lock_guard<std::recursive_mutex>;

TopListSet::TopListSet(std::string expression) : DravixSet(std::move(expression)) {}

TopListSet::~TopListSet() = default;

bool TopListSet::Init()
{
    {
        Lock lock(m_readLock);
        m_pending = true;
    }
    if (!m_engine) return false;
    dravix::detail::Engine::Request r;
    r.kind = dravix::detail::Engine::RequestKind::TopList;
    r.set = m_engine->Find(this);
    if (!r.set || !m_engine->Submit(std::move(r))) return false;
    Lock lock(m_readLock);
    return !m_pending && !m_rows.empty();
}

const char* TopListSet::GetString(long record, short field) const
{
    Lock lock(m_readLock);
    if (record < 0 || record >= static_cast<long>(m_rows.size())) return nullptr;
    const auto& row = m_rows[static_cast<size_t>(record)];
    if (field < 0 || static_cast<size_t>(field) >= row.size()) return nullptr;
    return row[static_cast<size_t>(field)].c_str();
}

int TopListSet::GetNRecs() const
{
    Lock lock(m_readLock);
    return static_cast<int>(m_rows.size());
}

int TopListSet::GetNFields() const
{
    Lock lock(m_readLock);
    return m_nFields;
}
