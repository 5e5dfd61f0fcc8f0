// Not for the audio thread: every function here allocates or frees.
#include "kestrune/src/effects/delay/page_buffer.hpp"

#include <limits>
#include <new>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace kestrune::effects::delay {

namespace {

// Zeroed pages for `bytes`, or nullptr. Fresh anonymous pages read as zero and become
// resident only when first written.
void* pages_allocate(std::size_t bytes) noexcept {
#if defined(_WIN32)
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
#endif
}

void pages_release(void* p, std::size_t bytes) noexcept {
#if defined(_WIN32)
    (void)bytes;
    VirtualFree(p, 0, MEM_RELEASE);
#else
    munmap(p, bytes);
#endif
}

}  // namespace

PageBuffer::PageBuffer(std::size_t n) {
    if (n == 0) return;
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(float)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(float);
    if (bytes >= kPageAllocatedBytes) {
        void* p = pages_allocate(bytes);
        if (p == nullptr) throw std::bad_alloc();
        data_ = static_cast<float*>(p);
        paged_ = true;
    } else {
        data_ = new float[n]();
    }
    size_ = n;
}

PageBuffer::~PageBuffer() { release(); }

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      paged_(std::exchange(other.paged_, false)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        paged_ = std::exchange(other.paged_, false);
    }
    return *this;
}

void PageBuffer::release() noexcept {
    if (data_ == nullptr) return;
    if (paged_) {
        pages_release(data_, size_ * sizeof(float));
    } else {
        delete[] data_;
    }
    data_ = nullptr;
    size_ = 0;
    paged_ = false;
}

}  // namespace kestrune::effects::delay
