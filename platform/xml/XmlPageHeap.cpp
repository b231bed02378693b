// The page heap of XmlPageHeap.h: libxml2's allocation functions, a bump region with a free list per
// block size, and the thread that gives the memory back when the process is idle.

#include "platform/xml/XmlPageHeap.h"

#include "platform/xml/XmlDocumentState.h"

#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define QX_PAGE_HEAP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_PAGE_HEAP_ASAN 1
#endif
#endif
#if QX_PAGE_HEAP_ASAN
#include <sanitizer/asan_interface.h>
// The allocation functions read and write the poisoned block headers.
#define QX_UNCHECKED __attribute__((no_sanitize("address")))
#else
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define QX_UNCHECKED
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Address space only: what is never touched costs nothing. A page larger than this goes on in
// the C heap.
constexpr std::size_t kReserved = std::size_t(1) << 30;
constexpr std::size_t kHugePage = std::size_t(2) << 20;
// 8-byte blocks and headers (XmlPageHeap.h): libxml2 and libxslt's structures hold pointers, ints
// and doubles.
constexpr std::size_t kGranule = 8;
constexpr std::size_t kClasses = XmlPageHeap::kLargestBlock / kGranule + 1;

// Before each block: its size class (it holds sizeClass * kGranule bytes) and the bytes asked for.
// While a block is free, its first bytes hold the next free block of its class.
struct SHeader {
    std::uint32_t sizeClass;
    std::uint32_t size;
};
static_assert(sizeof(SHeader) == kGranule);

struct SFree {
    SHeader *next;
};
static_assert(sizeof(SFree) <= kGranule);

SFree *FreeLink(SHeader *header) { return reinterpret_cast<SFree *>(header + 1); }

struct SRegion {
    // Set once; the base is read by every libxml2 free and realloc on any thread.
    std::atomic<char *> base{nullptr}; // its end is base + kReserved
    // Held by the open scope's thread, and by the release; the fields below it are theirs.
    std::mutex lock;
    char *next = nullptr;    // where the next new block goes
    char *touched = nullptr; // the end of what pages touched since the memory last went back
    SHeader *free[kClasses] = {};

    // The idle release.
    std::mutex idleLock;
    std::condition_variable idleChanged;
    std::optional<Clock::time_point> releaseAt;
    std::chrono::milliseconds idleDelay = XmlPageHeap::kIdleDelay;
    bool stopping = false;
    // The process's resident size when its memory last went back (0: before the first page).
    std::atomic<std::size_t> residentAfterRelease{0};
};

// Never destroyed: libxml2 frees through it until the process has ended.
SRegion &Region()
{
    static SRegion *region = new SRegion;
    return *region;
}

thread_local bool t_holding = false;    // this thread's scope holds the region
thread_local bool t_allocating = false; // ... and is not suspended

// From the base alone: a thread that saw the end of a region being reserved, and not yet its base,
// would take every C heap block below the end for one of the region's.
bool InRegion(const void *block)
{
    const char *base = Region().base.load(std::memory_order_acquire);
    const char *at = static_cast<const char *>(block);
    return base != nullptr && at >= base && at < base + kReserved;
}

// Reserves the region once (aligned to a huge page); false when the system refused.
bool Reserve(SRegion &region)
{
    static const bool reserved = [&region] {
        void *mapped = ::mmap(nullptr, kReserved + kHugePage, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapped == MAP_FAILED)
            return false;
        char *base = reinterpret_cast<char *>((reinterpret_cast<std::uintptr_t>(mapped) + kHugePage - 1) &
                                              ~(kHugePage - 1));
        ::madvise(base, kReserved, MADV_HUGEPAGE); // a system without them pages in 4 KiB
        region.next = region.touched = base;
        region.base.store(base, std::memory_order_release);
        return true;
    }();
    return reserved;
}

QX_UNCHECKED void *PageMalloc(std::size_t size)
{
    if (!t_allocating || size > XmlPageHeap::kLargestBlock)
        return std::malloc(size);
    SRegion &region = Region();
    const std::size_t sizeClass = std::max<std::size_t>(1, (size + kGranule - 1) / kGranule);
    SHeader *header = region.free[sizeClass];
    if (header != nullptr) {
        region.free[sizeClass] = FreeLink(header)->next;
    } else {
        const std::size_t step = kGranule * (sizeClass + 1);
        const char *end = region.base.load(std::memory_order_relaxed) + kReserved;
        if (static_cast<std::size_t>(end - region.next) < step)
            return std::malloc(size);
        header = reinterpret_cast<SHeader *>(region.next);
        header->sizeClass = static_cast<std::uint32_t>(sizeClass);
        region.next += step;
        region.touched = std::max(region.touched, region.next);
        ASAN_POISON_MEMORY_REGION(header, step);
    }
    header->size = static_cast<std::uint32_t>(size);
    ASAN_UNPOISON_MEMORY_REGION(header + 1, size);
    return header + 1;
}

QX_UNCHECKED void PageFree(void *block)
{
    if (!InRegion(block)) {
        std::free(block);
        return;
    }
    // A block freed where no scope holds the region stays where it is: the next scope reuses it.
    if (!t_allocating)
        return;
    SRegion &region = Region();
    SHeader *header = static_cast<SHeader *>(block) - 1;
    ASAN_POISON_MEMORY_REGION(block, header->sizeClass * kGranule);
    FreeLink(header)->next = region.free[header->sizeClass];
    region.free[header->sizeClass] = header;
}

QX_UNCHECKED void *PageRealloc(void *block, std::size_t size)
{
    if (block == nullptr)
        return PageMalloc(size);
    if (!InRegion(block))
        return std::realloc(block, size);
    SHeader *header = static_cast<SHeader *>(block) - 1;
    if (t_allocating && size <= header->sizeClass * kGranule) {
        ASAN_POISON_MEMORY_REGION(block, header->sizeClass * kGranule);
        ASAN_UNPOISON_MEMORY_REGION(block, size);
        header->size = static_cast<std::uint32_t>(size);
        return block;
    }
    void *moved = PageMalloc(size);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, block, std::min<std::size_t>(header->size, size));
    PageFree(block);
    return moved;
}

char *PageStrdup(const char *text)
{
    const std::size_t size = std::strlen(text) + 1;
    char *copy = static_cast<char *>(PageMalloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

// The process's resident size in bytes (0 when unknown).
std::size_t ResidentBytes()
{
    std::size_t pages = 0, resident = 0;
    if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%zu %zu", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Gives back what pages touched, unless a page is being made (its end asks again).
void ReleaseIdleMemory()
{
    SRegion &region = Region();
    {
        std::unique_lock lock(region.lock, std::try_to_lock);
        if (!lock.owns_lock())
            return;
        char *base = region.base.load(std::memory_order_relaxed);
        if (region.touched > base)
            ::madvise(base, static_cast<std::size_t>(region.touched - base), MADV_DONTNEED);
        region.next = region.touched = base;
        std::fill(std::begin(region.free), std::end(region.free), nullptr);
    }
    ::malloc_trim(0);
    region.residentAfterRelease = ResidentBytes();
}

// The thread that waits for the idle time: it sleeps until a page asks for a release, then until
// the release is due (a later page moves it). Stopped and joined when the process ends.
class CReleaser {
public:
    CReleaser() : m_thread([this] { Run(); }) {}
    ~CReleaser()
    {
        SRegion &region = Region();
        {
            std::lock_guard lock(region.idleLock);
            region.stopping = true;
        }
        region.idleChanged.notify_all();
        m_thread.join();
    }
    CReleaser(const CReleaser &) = delete;
    CReleaser &operator=(const CReleaser &) = delete;

private:
    void Run()
    {
        SRegion &region = Region();
        std::unique_lock lock(region.idleLock);
        while (!region.stopping) {
            if (!region.releaseAt) {
                region.idleChanged.wait(lock);
            } else if (Clock::now() < *region.releaseAt) {
                region.idleChanged.wait_until(lock, *region.releaseAt);
            } else {
                region.releaseAt.reset();
                lock.unlock();
                ReleaseIdleMemory();
                lock.lock();
            }
        }
    }

    std::thread m_thread;
};

void ScheduleRelease()
{
    static CReleaser releaser;
    SRegion &region = Region();
    {
        std::lock_guard lock(region.idleLock);
        region.releaseAt = Clock::now() + region.idleDelay;
    }
    region.idleChanged.notify_all();
}

// A page is being made: no release meanwhile. The releaser, if it waits for one, finds none when
// it wakes.
void CancelRelease()
{
    SRegion &region = Region();
    std::lock_guard lock(region.idleLock);
    region.releaseAt.reset();
}

} // namespace

void InstallXmlPageHeap() { xmlMemSetup(PageFree, PageMalloc, PageRealloc, PageStrdup); }

bool AllocatesFromPageHeap() { return t_allocating; }

XmlPageHeap::Scope::Scope() : m_holds(false)
{
    InitXmlLibraries(); // what it makes lasts for the process
    SRegion &region = Region();
    if (t_holding || !Reserve(region) || !region.lock.try_lock())
        return;
    CancelRelease();
    char *base = region.base.load(std::memory_order_relaxed);
    // Whatever an earlier page left is garbage now.
    ASAN_POISON_MEMORY_REGION(base, static_cast<std::size_t>(region.touched - base));
    region.next = base;
    std::fill(std::begin(region.free), std::end(region.free), nullptr);
    t_holding = t_allocating = m_holds = true;
}

XmlPageHeap::Scope::~Scope()
{
    if (!m_holds)
        return;
    SRegion &region = Region();
    // An error raised during the page left copies of its texts with the thread: they go now, so
    // that nothing of the thread's points into the region once it is reused.
    xmlResetLastError();
    t_holding = t_allocating = false;
    const std::size_t used =
        static_cast<std::size_t>(region.touched - region.base.load(std::memory_order_relaxed));
    region.lock.unlock();
    // The process grew since its memory last went back (a directory loaded for this page, say,
    // leaves its answer's freed memory in the C heap): that goes back too once idle.
    const std::size_t resident = ResidentBytes();
    std::size_t since = region.residentAfterRelease;
    if (since == 0)
        region.residentAfterRelease = since = resident; // the size after the first page
    if (used > kKeptBytes || resident > since + kKeptBytes)
        ScheduleRelease();
}

XmlPageHeap::Suspension::Suspension() : m_was(t_allocating) { t_allocating = false; }

XmlPageHeap::Suspension::~Suspension() { t_allocating = m_was; }

std::size_t XmlPageHeap::HeldBytes()
{
    SRegion &region = Region();
    std::lock_guard lock(region.lock);
    return static_cast<std::size_t>(region.touched - region.base.load(std::memory_order_relaxed));
}

void XmlPageHeap::SetIdleDelay(std::chrono::milliseconds delay)
{
    SRegion &region = Region();
    std::lock_guard lock(region.idleLock);
    region.idleDelay = delay;
}
