#pragma once
// Internal: heap head room while pages are written to PDF or a printer.
//
// Qt's PDF writer compresses every page through two 10 MB buffers and a fresh zlib state. With
// glibc's defaults, freeing those buffers at the top of the heap hands the memory back to the
// system after each page, so the next page faults it in again (and zlib clears it): in a run of
// 500 waybills that cost more than laying out and drawing them. While a report writes pages, the
// heap keeps some head room when it trims; afterwards the default comes back.
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace report {

class PageWriteHeap {
public:
#if defined(__GLIBC__)
    PageWriteHeap() { mallopt(M_TOP_PAD, kPad); }
    ~PageWriteHeap() { mallopt(M_TOP_PAD, kDefaultPad); }

private:
    static constexpr int kPad = 32 * 1024 * 1024;
    static constexpr int kDefaultPad = 128 * 1024;   // glibc's documented default
#endif
public:
    PageWriteHeap(const PageWriteHeap &) = delete;
    PageWriteHeap &operator=(const PageWriteHeap &) = delete;
};

} // namespace report
