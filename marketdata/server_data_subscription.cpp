#include "marketdata/server_data_subscription.h"

#include "marketdata/data_set_subscriber.h"

#include <algorithm>

CServerDataSubscription::CServerDataSubscription(CDataSetManager* manager, const std::string& key,
                                                 DWORD ownerValue, IServerDataProvider* provider,
                                                 CProviderColumn* field)
    : CProviderCell(key, ownerValue), m_manager(manager), m_provider(provider), m_field(field) {}

CServerDataSubscription::~CServerDataSubscription()
{
    DetachFromProvider();
}

void CServerDataSubscription::AddToken(CDataSetSubscriber* token)
{
    std::lock_guard lock(m_tokensLock);
    m_tokens.push_back(token);
}

bool CServerDataSubscription::RemoveToken(CDataSetSubscriber* token)
{
    std::lock_guard lock(m_tokensLock);
    auto it = std::find(m_tokens.begin(), m_tokens.end(), token);
    if (it == m_tokens.end())
        return false;
    m_tokens.erase(it);
    return true;
}

int CServerDataSubscription::Count()
{
    std::lock_guard lock(m_tokensLock);
    return int(m_tokens.size());
}

void CServerDataSubscription::Update()
{
    std::lock_guard lock(m_tokensLock);
    for (CDataSetSubscriber* token : m_tokens) {
        if (token->IsDisabled())
            continue;
        if (token->IsLive()) {
            // The token's reading raises its formula's changed flag itself, and only when the
            // value or text moved: a provider tells its cells whenever anything of their row may
            // have moved, and a cell that kept its figure must not show as changed (flash, or
            // count as a new value for an alert).
            token->SetSweep(1);
            token->UpdateFromProvider(this);
        } else {
            token->MarkOwnerChanged();
        }
    }
}

void CServerDataSubscription::AttachToProvider(int records)
{
    std::lock_guard lock(m_lock);
    IServerDataProvider* provider = m_provider;
    if (!provider)
        return;
    provider->AttachCell(this, m_field, m_key, records);
    m_attached = true;
}

void CServerDataSubscription::DetachFromProvider()
{
    std::lock_guard lock(m_lock);
    if (IServerDataProvider* provider = m_provider; provider && m_attached)
        provider->DetachCell(this);
    m_attached = false;
}

void CServerDataSubscription::ForgetProvider(IServerDataProvider* provider)
{
    {
        std::lock_guard lock(m_lock);
        if (!provider || m_provider != provider)
            return;
        if (m_attached)
            provider->DetachCell(this);
        m_attached = false;
        m_provider = nullptr;
        m_field = nullptr;
    }
    std::lock_guard lock(m_tokensLock);
    for (CDataSetSubscriber* token : m_tokens)
        token->ForgetProvider();
}
