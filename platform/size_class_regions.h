#pragma once
// Blocks of one size class each from regions aligned to their own size, which the kernel is
// asked to back with huge pages: the allocator under the formula engine's blocks and the data
// library's sets. Each user keeps its own instance, its own limits and its own heap fallback.
//
// Each region serves blocks of one size (sizes rounded up to kGrain). A freed block is reused by
// the next block of that size; a region whose blocks are all free goes back to the system while
// another region of its size has room. Only a size's second and later regions ask for huge pages,
// so a few blocks of a size cost only the pages they touch. A block finds its region's head by
// masking its address. The first block starts a Line after the region's start, so that a block
// whose size is a whole number of lines starts on a line.
//
// A size in heavy use (a market of formulas subscribing) has its next region backed ahead of
// need: once the size has filled a whole region and taken its next, a spare region is set aside
// for the size and a helper thread backs it (and the rest of the region just taken), so that the
// wait for fresh
// memory - on a virtual machine mostly the host's, milliseconds a region - overlaps the work that
// fills the current region instead of stopping it. The helper takes none of the allocator's
// locks, and the regions of busy sizes come from address space reserved many at a time, so that
// the allocating thread rarely makes a system call that would wait for the helper's.
//
// Thread-safe (one lock, a leaf: nothing else is locked while it is held). An instance at
// namespace scope is initialised before any code runs, so blocks may be taken in static
// initialisers.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

// Whether this build runs under the address sanitizer, which finds a use after free only in
// blocks it hands out itself: a user may then take every block from the general heap.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizerBuild = true;
#else
inline constexpr bool kAddressSanitizerBuild = false;
#endif
#else
inline constexpr bool kAddressSanitizerBuild = false;
#endif

template <std::size_t LargestBlock, std::size_t RegionBytes, std::size_t Line>
class TSizeClassRegions {
public:
    static constexpr std::size_t kGrain = 16;
    static_assert(LargestBlock % kGrain == 0 && Line % kGrain == 0);
    static_assert((RegionBytes & (RegionBytes - 1)) == 0, "regions are aligned to their size");

    // Whether a block of this size comes from the regions; the rest come from the general heap.
    static constexpr bool Serves(std::size_t bytes) { return bytes != 0 && bytes <= LargestBlock; }

    // Never null: throws std::bad_alloc as operator new does.
    void* Allocate(std::size_t bytes)
    {
        if (!Serves(bytes))
            return HeapBlock(bytes);
        const std::size_t index = (bytes - 1) / kGrain;
        Size& size = m_sizes[index];
        std::lock_guard lock(m_lock);
        Region* r = size.withRoom;
        if (!r) {
            r = TakeRegion(size, (index + 1) * kGrain);
            Link(size, r);
            if (!size.spare && IsBusy(size))
                ReadySpare(size, r);
        }
        void* block;
        if (r->freed) {
            block = r->freed;
            r->freed = r->freed->next;
        } else {
            block = r->unused;
            r->unused += r->blockBytes;
        }
        ++r->live;
        m_bytesInUse += r->blockBytes;
        if (!HasRoom(r))
            Unlink(size, r);
        return block;
    }

    // bytes: as given to Allocate. Null is ignored.
    void Free(void* block, std::size_t bytes) noexcept
    {
        if (!block)
            return;
        if (!Serves(bytes)) {
            FreeHeapBlock(block, bytes);
            return;
        }
        auto* r = reinterpret_cast<Region*>(reinterpret_cast<std::uintptr_t>(block) &
                                            ~std::uintptr_t(RegionBytes - 1));
        std::lock_guard lock(m_lock);
        Size& size = m_sizes[r->blockBytes / kGrain - 1];
        auto* f = static_cast<FreeBlock*>(block);
        f->next = r->freed;
        r->freed = f;
        --r->live;
        m_bytesInUse -= r->blockBytes;
        if (!r->listed)
            Link(size, r);
        if (r->live == 0 && (r->prev || r->next)) {
            // Empty while another region of its size has room: memory dropped goes back, and
            // blocks made and dropped at a region's edge do not map and unmap it.
            Unlink(size, r);
            --size.regions;
            --m_regions;
            munmap(r, RegionBytes);
            // No longer busy: its spare goes back too (once the helper is done with it).
            if (size.spare && size.regions <= 1 && size.spareReady.load(std::memory_order_acquire)) {
                munmap(size.spare, RegionBytes);
                size.spare = nullptr;
            }
        }
    }

    // Blocks from the general heap keep the promise the regions keep by their layout: a size
    // that is a multiple of Line starts on a line.
    static void* HeapBlock(std::size_t bytes)
    {
        if (bytes != 0 && bytes % Line == 0)
            return ::operator new(bytes, std::align_val_t(Line));
        return ::operator new(bytes);
    }
    static void FreeHeapBlock(void* block, std::size_t bytes) noexcept
    {
        if (bytes != 0 && bytes % Line == 0)
            ::operator delete(block, std::align_val_t(Line));
        else
            ::operator delete(block);
    }

    // Whether the size of blocks of this many bytes has its next region set aside and backed.
    bool SpareReady(std::size_t bytes)
    {
        if (!Serves(bytes))
            return false;
        std::lock_guard lock(m_lock);
        const Size& size = m_sizes[(bytes - 1) / kGrain];
        return size.spare && size.spareReady.load(std::memory_order_acquire);
    }

    // Regions holding blocks now, of all sizes (a spare set aside is not one until it does).
    std::size_t RegionCount()
    {
        std::lock_guard lock(m_lock);
        return m_regions;
    }
    // Bytes of the blocks given out now.
    std::size_t BytesInUse()
    {
        std::lock_guard lock(m_lock);
        return m_bytesInUse;
    }

private:
    struct FreeBlock {
        FreeBlock* next;
    };

    // The head of each region; its blocks follow. A region is on its size's list while it has a
    // block to give.
    struct Region {
        Region* prev = nullptr;
        Region* next = nullptr;
        bool listed = false;
        std::size_t blockBytes = 0;
        std::size_t live = 0;        // blocks given out
        FreeBlock* freed = nullptr;  // blocks given back
        std::byte* unused = nullptr; // blocks never given out: [unused, end)
        std::byte* end = nullptr;
    };
    static constexpr std::size_t kFirstBlock = (sizeof(Region) + Line - 1) / Line * Line;

    // A spare to back (ready: told when done), or the untouched rest of a busy size's first
    // region (ready null; bytes long).
    struct Job {
        std::byte* region;
        std::atomic<bool>* ready;
        std::size_t bytes;
    };
    static constexpr std::uint32_t kJobs = 64;

    struct Size {
        Region* withRoom = nullptr;
        std::size_t regions = 0;
        // The next region, set aside while the helper backs it (ReadySpare); the allocating
        // thread takes it only once the helper is done with it.
        std::byte* spare = nullptr;
        std::atomic<bool> spareReady{false};
    };

    // A size that has filled a whole region: a client with a few blocks of a size, or a sheet of
    // a few hundred symbols, never gets there and holds no memory ahead of need; a market of
    // formulas does within its first tens of thousands.
    static bool IsBusy(const Size& size) { return size.regions >= 2; }

    // Sets the busy size's next region aside and has the helper back it. Without a helper, room
    // in its queue or address space, the size simply maps its next region when it needs one.
    // The rest of the region that made the size busy is backed first when it is the size's
    // second (mapped now, not a spare), in one call a range, where a fault per page costs twice
    // as much.
    void ReadySpare(Size& size, const Region* busy)
    {
        if (size.regions == 2 && HelperCanTakeJob()) {
            const auto from = (reinterpret_cast<std::uintptr_t>(busy->unused) + kPage - 1) & ~(kPage - 1);
            const auto end = reinterpret_cast<std::uintptr_t>(busy->end);
            if (from < end)
                QueueJob(Job{reinterpret_cast<std::byte*>(from), nullptr, end - from});
        }
        if (!HelperCanTakeJob())
            return;
        size.spare = BusyRegionSpace();
        if (!size.spare)
            return;
        size.spareReady.store(false, std::memory_order_relaxed);
        QueueJob(Job{size.spare, &size.spareReady, RegionBytes});
    }

    // The size's spare once backed, or a region mapped now; its head made.
    Region* TakeRegion(Size& size, std::size_t blockBytes)
    {
        std::byte* base = nullptr;
        if (size.spare && size.spareReady.load(std::memory_order_acquire)) {
            base = size.spare;
            size.spare = nullptr;
        } else {
            base = size.regions > 0 ? BusyRegionSpace() : MapAligned(RegionBytes);
        }
        if (!base)
            throw std::bad_alloc();
        ++size.regions;
        ++m_regions;
        auto* r = new (base) Region;
        r->blockBytes = blockBytes;
        r->unused = base + kFirstBlock;
        r->end = base + RegionBytes;
        return r;
    }

    // A region for a size already in use: from address space reserved kReservedRegions at a
    // time, asked to be backed with huge pages (refused, it is still ordinary memory). Only the
    // pages touched cost memory; a region given back is unmapped alone. Null when none is left.
    static constexpr std::size_t kReservedRegions = 32;
    std::byte* BusyRegionSpace()
    {
        if (m_reserved == m_reservedEnd) {
            std::byte* base = MapAligned(kReservedRegions * RegionBytes);
            if (!base)
                return nullptr;
            madvise(base, kReservedRegions * RegionBytes, MADV_HUGEPAGE);
            m_reserved = base;
            m_reservedEnd = base + kReservedRegions * RegionBytes;
        }
        std::byte* region = m_reserved;
        m_reserved += RegionBytes;
        return region;
    }

    // Whether a job queued now would be done: the helper runs in this process (it is started on
    // first use, and again in a process forked from this one) and its queue has room. Caller
    // holds m_lock.
    bool HelperCanTakeJob()
    {
        const int pid = getpid();
        if (m_helperPid != pid) {
            m_helperPid = pid;
            m_helperRuns = false;
            try {
                std::thread([this] { BackJobs(); }).detach();
                m_helperRuns = true;
            } catch (const std::system_error&) {
            }
        }
        return m_helperRuns &&
               m_jobHead.load(std::memory_order_relaxed) - m_jobTail.load(std::memory_order_acquire) < kJobs;
    }

    void QueueJob(const Job& job)
    {
        const std::uint32_t head = m_jobHead.load(std::memory_order_relaxed);
        m_jobs[head % kJobs] = job;
        m_jobHead.store(head + 1, std::memory_order_release);
        m_jobHead.notify_one();
    }

    // The helper: backs each spare by touching a byte of each of its pages, which no block of it
    // holds yet (the allocating thread takes a spare only when it is ready). Faults taken by
    // touching lock only the region's own mapping, so the allocating thread's own mapping calls
    // (its heap growing) do not wait for them. The rest of a second region, where blocks are
    // being given out meanwhile, is backed by the kernel without a byte written, a few pages a
    // call so that the address space's lock is held briefly; a range unmapped meanwhile fails
    // harmlessly.
    [[noreturn]] void BackJobs()
    {
        for (;;) {
            const std::uint32_t tail = m_jobTail.load(std::memory_order_relaxed);
            std::uint32_t head = m_jobHead.load(std::memory_order_acquire);
            while (head == tail) {
                m_jobHead.wait(head, std::memory_order_acquire);
                head = m_jobHead.load(std::memory_order_acquire);
            }
            const Job job = m_jobs[tail % kJobs];
            m_jobTail.store(tail + 1, std::memory_order_release);
            if (!job.ready) {
                for (std::size_t at = 0; at < job.bytes; at += kBackedAtOnce)
                    if (madvise(job.region + at, std::min(kBackedAtOnce, job.bytes - at),
                                MADV_POPULATE_WRITE) != 0)
                        break;
                continue;
            }
            for (std::size_t at = 0; at < job.bytes; at += kPage)
                static_cast<volatile std::byte*>(job.region)[at] = std::byte{0};
            job.ready->store(true, std::memory_order_release);
        }
    }
    static constexpr std::size_t kPage = 4096;
    static constexpr std::size_t kBackedAtOnce = 16 * kPage;


    static void Link(Size& size, Region* r)
    {
        r->prev = nullptr;
        r->next = size.withRoom;
        if (size.withRoom)
            size.withRoom->prev = r;
        size.withRoom = r;
        r->listed = true;
    }

    static void Unlink(Size& size, Region* r)
    {
        if (r->prev)
            r->prev->next = r->next;
        else
            size.withRoom = r->next;
        if (r->next)
            r->next->prev = r->prev;
        r->prev = r->next = nullptr;
        r->listed = false;
    }

    static bool HasRoom(const Region* r)
    {
        return r->freed || std::size_t(r->end - r->unused) >= r->blockBytes;
    }

    // Mapped with a region's size more and trimmed, so that it is aligned to a region (for the
    // masking, and so that the kernel can back each region with one huge page). Null when
    // nothing could be mapped.
    static std::byte* MapAligned(std::size_t bytes)
    {
        const std::size_t mappedBytes = bytes + RegionBytes;
        void* mapped = mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        const auto at = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (at + RegionBytes - 1) & ~std::uintptr_t(RegionBytes - 1);
        if (aligned > at)
            munmap(mapped, aligned - at);
        if (aligned + bytes < at + mappedBytes)
            munmap(reinterpret_cast<void*>(aligned + bytes), at + mappedBytes - (aligned + bytes));
        return reinterpret_cast<std::byte*>(aligned);
    }

    std::mutex m_lock;
    Size m_sizes[LargestBlock / kGrain];
    std::size_t m_regions = 0;
    std::size_t m_bytesInUse = 0;
    std::byte* m_reserved = nullptr;      // [m_reserved, m_reservedEnd): for busy sizes' regions
    std::byte* m_reservedEnd = nullptr;
    // The helper's queue: written under m_lock, read by the helper alone.
    Job m_jobs[kJobs] = {};
    std::atomic<std::uint32_t> m_jobHead{0};
    std::atomic<std::uint32_t> m_jobTail{0};
    int m_helperPid = 0;        // the process the helper was started in (0: none)
    bool m_helperRuns = false;  // and whether it started
};
