// PageBuffer: a zeroed block of floats whose large sizes come straight from the system's page
// allocator (anonymous private mappings on POSIX, committed pages on Windows). Pages that are
// never written take no resident memory, so a line that is built but never run (the Delay's
// while it is off, the lines of the Reverb's inactive networks, a Chorus that stays off) costs
// address space only. Sizes under a page come from the heap, zeroed, where a page of their own
// would waste more than it saves.
//
// Real-time rules: construction allocates and may throw std::bad_alloc; destruction and moves
// free or hand over the block. Neither belongs on the audio thread. Element access never
// allocates, locks or throws.
#pragma once

#include <cstddef>

namespace kestrune::effects::delay {

class PageBuffer {
public:
    // Sizes from this many bytes (one page) up are page-allocated.
    static constexpr std::size_t kPageAllocatedBytes = 4096;

    PageBuffer() noexcept = default;
    // n zero floats; throws std::bad_alloc when the system has no memory for them.
    explicit PageBuffer(std::size_t n);
    ~PageBuffer();
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;
    PageBuffer(PageBuffer&& other) noexcept;
    PageBuffer& operator=(PageBuffer&& other) noexcept;

    [[nodiscard]] float* data() noexcept { return data_; }
    [[nodiscard]] const float* data() const noexcept { return data_; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool page_allocated() const noexcept { return paged_; }
    float& operator[](std::size_t i) noexcept { return data_[i]; }
    const float& operator[](std::size_t i) const noexcept { return data_[i]; }
    [[nodiscard]] float* begin() noexcept { return data_; }
    [[nodiscard]] float* end() noexcept { return data_ + size_; }
    [[nodiscard]] const float* begin() const noexcept { return data_; }
    [[nodiscard]] const float* end() const noexcept { return data_ + size_; }

private:
    void release() noexcept;

    float* data_ = nullptr;
    std::size_t size_ = 0;
    bool paged_ = false;
};

}  // namespace kestrune::effects::delay
