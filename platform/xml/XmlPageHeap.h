#pragma once
// The memory libxml2 and libxslt work in while one large document is made into a page (parsed,
// transformed, serialised): a region of the address space reserved once per process, backed by
// transparent huge pages where the system offers them, handed out in blocks of a few sizes and
// reused by the next page. A page of ten thousand entries makes and frees about a million small
// blocks: from the region they cost neither the C heap's bookkeeping (its free, coalescing and
// trimming) nor a page fault per 4 KiB on a page that comes after one, and a fresh process's first
// page touches its memory in 2 MiB steps.
//
// A thread opens a `Scope` around the work of one page. While it is open, that thread's libxml2
// and libxslt blocks of up to kLargestBlock bytes come from the region; larger ones, and every
// other thread's, from the C heap. One scope holds the region at a time: a scope opened meanwhile
// on another thread leaves its thread on the C heap. Whatever a scope's thread allocated must be
// freed, or no longer used, by the time the next scope opens, which reuses the memory: so what
// outlives a page (a compiled template kept for later pages) is made under a `Suspension`.
//
// Memory stays bounded by reuse: the region never holds more than the largest page needed. It goes
// back to the system only when the process is idle: kIdleDelay after the last page that used more
// than kKeptBytes of the region, or after which the process was more than kKeptBytes larger than
// when its memory last went back (a directory loaded for the page leaves its answer's freed memory
// in the C heap), a thread of this class gives the region's memory back and trims the C heap. Any
// other page wakes nothing.
//
// A block is 8-byte aligned, after an 8-byte header, in steps of 8 bytes: what libxml2 and libxslt
// store needs no more, and a page's hundreds of thousands of nodes and short strings then take no
// more memory than from the C heap (a fresh process pays a fault and a page of zeros for each
// page of it).
//
// Under AddressSanitizer, a free block and every block's header are poisoned, and the whole region
// when a scope opens, so that a block used after its page (or its free) is reported.

#include <chrono>
#include <cstddef>

class XmlPageHeap {
public:
    static constexpr std::size_t kLargestBlock = 1024;
    static constexpr std::size_t kKeptBytes = std::size_t(4) << 20;
    static constexpr std::chrono::milliseconds kIdleDelay{3000};

    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
        // Whether this thread allocates from the region (false when another scope holds it).
        bool Holds() const { return m_holds; }

    private:
        bool m_holds;
    };

    // Within a scope: this thread's allocations come from the C heap until the suspension ends.
    class Suspension {
    public:
        Suspension();
        ~Suspension();
        Suspension(const Suspension &) = delete;
        Suspension &operator=(const Suspension &) = delete;

    private:
        bool m_was;
    };

    // The bytes of the region that pages have touched and that have not gone back yet.
    static std::size_t HeldBytes();
    // How long the process must be without a page before the memory goes back (tests shorten it).
    static void SetIdleDelay(std::chrono::milliseconds delay);
};
