#pragma once
// CProviderCell: the record a field provider serves a value through. Quote-sheet cells and the
// data-set manager's server-data subscriptions derive from it; providers keep a pointer to it
// from Subscribe/AttachCell until Unsubscribe/DetachCell.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class CProviderCell {
public:
    CProviderCell() = default;
    CProviderCell(std::string key, std::uint32_t ownerValue)
        : m_key(std::move(key)), m_ownerValue(ownerValue) {}
    virtual ~CProviderCell() = default;
    CProviderCell(const CProviderCell&) = delete;
    CProviderCell& operator=(const CProviderCell&) = delete;

    const std::string& GetKey() const { return m_key; }
    std::uint32_t GetOwnerValue() const { return m_ownerValue; }

    // Held while the provider attaches or detaches the cell.
    std::recursive_mutex& Lock() { return m_lock; }

    // Set once the provider has taken the cell up (a request was made or a reply was found).
    bool m_requested = false;
    // Identifies the cell to the provider's detach (a process-wide number given at attach).
    long m_attachNumber = 0;
    // Set while a provider request serves the cell (any thread: the provider's reply handling
    // clears it).
    std::atomic<bool> m_requestPending{false};
    // The provider's hint where the cell's reply lies in its cache (-1 none); read and written
    // under the provider's cache lock.
    int m_cacheIndex = -1;
    // The row record of the owning formula, for providers that compute from the row (opaque here).
    void* m_context = nullptr;

protected:
    std::string m_key;
    std::uint32_t m_ownerValue = 0;
    std::recursive_mutex m_lock;
};
