#include "marketdata/rank_request.h"

#include <algorithm>
#include <utility>

int CRankRequestList::NextRequestId()
{
    const int id = m_nextId;
    m_nextId = (m_nextId >= kMaxRequestId) ? 1 : m_nextId + 1;
    return id;
}

void CRankRequestList::Append(std::unique_ptr<CRankRequest> request)
{
    m_requests.push_back(std::move(request));
}

CRankRequest* CRankRequestList::FindById(int id) const
{
    for (const auto& r : m_requests)
        if (r->id == id)
            return r.get();
    return nullptr;
}

CRankRequest* CRankRequestList::FirstUnsent() const
{
    for (const auto& r : m_requests)
        if (!r->sent)
            return r.get();
    return nullptr;
}

bool CRankRequestList::Contains(const CRankRequest* request) const
{
    return std::any_of(m_requests.begin(), m_requests.end(),
                       [request](const auto& r) { return r.get() == request; });
}

std::unique_ptr<CRankRequest> CRankRequestList::Remove(const CRankRequest* request)
{
    auto it = std::find_if(m_requests.begin(), m_requests.end(),
                           [request](const auto& r) { return r.get() == request; });
    if (it == m_requests.end())
        return nullptr;
    std::unique_ptr<CRankRequest> out = std::move(*it);
    m_requests.erase(it);
    return out;
}

void CRankRequestList::DetachCell(CServerDataSubscription* cell)
{
    // A cell can wait on its attach request and on history requests at once: none of them may
    // keep it, since it is destroyed after detaching and a reply or a give-up would write into it.
    for (const auto& r : m_requests)
        if (r->cell == cell)
            r->cell = nullptr;
}

std::vector<std::unique_ptr<CRankRequest>> CRankRequestList::TakeAll()
{
    return std::exchange(m_requests, {});
}
