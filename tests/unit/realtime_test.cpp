// The audio thread's contract: process allocates nothing and never waits for the editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <new>
#include <vector>

#if defined(_WIN32)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/resource.h>

#include <cstdio>
#endif

#include "src/quorle_plugin.hpp"

// The replaced operator new takes its blocks from malloc and the replaced delete gives them back
// to free; once both are inlined GCC sees only the free and warns of a mismatch that is not there.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

// Allocations made by this thread while counting is on.
thread_local bool t_counting = false;
thread_local std::size_t t_allocations = 0;
// Allocations this thread may still make before one fails; negative: none fails.
thread_local long t_allocations_before_failure = -1;

void count_allocation() {
    if (t_counting) ++t_allocations;
    if (t_allocations_before_failure >= 0 && t_allocations_before_failure-- == 0) throw std::bad_alloc();
}

// Windows' C runtime has no aligned_alloc; its aligned blocks come from _aligned_malloc and go
// back through _aligned_free.
void* aligned_allocate(std::size_t align, std::size_t size) {
#if defined(_WIN32)
    return _aligned_malloc(size, align);
#else
    return std::aligned_alloc(align, size);
#endif
}
void aligned_release(void* p) {
#if defined(_WIN32)
    _aligned_free(p);
#else
    std::free(p);
#endif
}

}  // namespace

// Every replaceable form is replaced, so that memory is always freed by the family that
// allocated it (std::stable_sort, for one, uses the nothrow forms).
void* operator new(std::size_t size) {
    count_allocation();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align) {
    count_allocation();
    const auto a = static_cast<std::size_t>(align);
    // aligned_alloc wants a non-zero size that is a multiple of the alignment.
    const std::size_t rounded = size == 0 ? a : (size + a - 1) / a * a;
    if (void* p = aligned_allocate(a, rounded)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    try {
        return operator new(size, align);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t& tag) noexcept {
    return operator new(size, align, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { aligned_release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { aligned_release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { aligned_release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { aligned_release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { aligned_release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { aligned_release(p); }

namespace {

using bridge::core::AudioOutput;
using bridge::core::Event;
using bridge::core::EventKind;
using bridge::core::EventQueue;

class FixedContext final : public bridge::core::ProcessContext {
public:
    std::optional<double> tempo() const noexcept override { return 120.0; }
    void set_latency(std::uint32_t) noexcept override {}
};

struct Block {
    std::vector<float> l = std::vector<float>(256), r = std::vector<float>(256);
    float* ch[2] = {l.data(), r.data()};
    AudioOutput out{ch, 2, 256};
};

Event note(EventKind kind, int key, int channel, std::uint32_t at) {
    Event e;
    e.kind = kind;
    e.key = static_cast<std::int16_t>(key);
    e.channel = static_cast<std::int16_t>(channel);
    e.value = 0.8f;
    e.timing = at;
    return e;
}

}  // namespace

// Peak of |sample| over `blocks` blocks with a chord held from the first.
float play(quorle::QuorlePlugin& plugin, int blocks) {
    Block b;
    std::fill(b.l.begin(), b.l.end(), 1.0f);
    std::fill(b.r.begin(), b.r.end(), 1.0f);
    EventQueue events;
    for (int key : {48, 55, 64}) events.push(note(EventKind::NoteOn, key, 0, 0));
    FixedContext ctx;
    float peak = 0.0f;
    for (int n = 0; n < blocks; ++n) {
        EXPECT_EQ(plugin.process(b.out, events, ctx), bridge::core::ProcessStatus::KeepAlive);
        for (std::size_t i = 0; i < b.l.size(); ++i)
            peak = std::fmax(peak, std::fmax(std::fabs(b.l[i]), std::fabs(b.r[i])));
    }
    return peak;
}

// Memory running out while the plug-in is activated (the old effects are already gone, the new
// ones cannot be built): the activation fails, the plug-in stays silent and safe to drive, and
// a later activation brings it back.
TEST(Realtime, ActivationThatRunsOutOfMemoryFailsAndALaterOneRecovers) {
    quorle::QuorlePlugin counted;
    ASSERT_TRUE(counted.initialize(48000.0f));
    t_allocations = 0;
    t_counting = true;
    ASSERT_TRUE(counted.initialize(44100.0f));
    t_counting = false;
    const long allocations = static_cast<long>(t_allocations);
    ASSERT_GT(allocations, 0);
    for (long fail_at : {0L, allocations / 2, allocations - 1}) {  // the first, a middle and the last
        quorle::QuorlePlugin plugin;
        ASSERT_TRUE(plugin.initialize(48000.0f));
        t_allocations_before_failure = fail_at;
        const bool activated = plugin.initialize(44100.0f);
        t_allocations_before_failure = -1;
        EXPECT_FALSE(activated) << fail_at;
        plugin.reset();
        EXPECT_EQ(play(plugin, 2), 0.0f) << fail_at;
        ASSERT_TRUE(plugin.initialize(44100.0f)) << fail_at;
        plugin.reset();
        EXPECT_GT(play(plugin, 8), 0.01f) << fail_at;
    }
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The effects' long lines come from the system's page allocator, not from operator new: when
// the system refuses their pages (address space held just above what the plug-in already uses,
// too little for lines four times as long) the activation fails as when the heap runs out, and
// a later activation with room recovers. (Sanitizers reserve address space of their own.)
TEST(Realtime, ActivationWhoseLinePagesAreRefusedFailsAndALaterOneRecovers) {
    quorle::QuorlePlugin plugin;
    ASSERT_TRUE(plugin.initialize(48000.0f));
    std::size_t vm_kib = 0;
    {
        std::FILE* status = std::fopen("/proc/self/status", "r");
        ASSERT_NE(status, nullptr);
        char row[256];
        while (std::fgets(row, sizeof row, status) != nullptr)
            if (std::sscanf(row, "VmSize: %zu kB", &vm_kib) == 1) break;
        std::fclose(status);
    }
    ASSERT_GT(vm_kib, 0u);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(vm_kib + 1024) * 1024;  // 1 MiB of room
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const bool activated = plugin.initialize(192000.0f);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
    EXPECT_FALSE(activated);
    plugin.reset();
    EXPECT_EQ(play(plugin, 2), 0.0f);
    ASSERT_TRUE(plugin.initialize(192000.0f));
    plugin.reset();
    EXPECT_GT(play(plugin, 8), 0.01f);
}
#endif

TEST(Realtime, ProcessAllocatesNothing) {
    quorle::QuorlePlugin plugin;
    plugin.initialize(48000.0f);
    plugin.reset();
    plugin.params()->fx.dist.on.set_plain(true);
    for (auto* p : {&plugin.params()->fx.chorus.mix, &plugin.params()->fx.delay.mix, &plugin.params()->fx.flanger.mix,
                    &plugin.params()->fx.eq.mix, &plugin.params()->fx.filter.mix}) {
        p->set_plain(0.5f);
    }
    for (auto* p : {&plugin.params()->fx.chorus.on, &plugin.params()->fx.delay.on, &plugin.params()->fx.flanger.on,
                    &plugin.params()->fx.eq.on, &plugin.params()->fx.filter.on}) {
        p->set_plain(true);
    }
    Block b;
    FixedContext ctx;
    EventQueue events;
    // Warm up outside the counted region (first blocks start effects and clear their buffers).
    for (int i = 0; i < 4; ++i) plugin.process(b.out, events, ctx);

    kestrune::channels::push_queued_note(*plugin.note_queue(), {kestrune::channels::QueuedNote::NoteOn, 64, 0.7f});
    for (int k = 0; k < 147; ++k)
        events.push(note(EventKind::NoteOn, 24 + (k % 73), k % 4, static_cast<std::uint32_t>(k % 256)));
    Event cc;
    cc.kind = EventKind::MidiCC;
    cc.cc = 64;
    cc.value = 1.0f;
    cc.channel = 0;
    events.push(cc);
    t_allocations = 0;
    t_counting = true;
    for (int i = 0; i < 20; ++i) {
        plugin.process(b.out, events, ctx);
        if (i == 10) {
            for (int k = 0; k < 128; ++k) events.push(note(EventKind::NoteOff, k, k % 17 - 1, 3));
        }
    }
    t_counting = false;
    EXPECT_EQ(t_allocations, 0u);
}

TEST(Realtime, ProcessNeverWaitsForTheEditorsNoteQueue) {
    quorle::QuorlePlugin plugin;
    plugin.initialize(48000.0f);
    kestrune::channels::push_queued_note(*plugin.note_queue(), {kestrune::channels::QueuedNote::NoteOn, 60, 0.7f});
    std::unique_lock<std::mutex> held(plugin.note_queue()->lock);  // the editor is pushing right now
    auto done = std::async(std::launch::async, [&] {
        Block b;
        FixedContext ctx;
        EventQueue events;
        plugin.process(b.out, events, ctx);
    });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(plugin.note_queue()->held.test(60));  // not played this block
    held.unlock();
    Block b;
    FixedContext ctx;
    EventQueue events;
    plugin.process(b.out, events, ctx);
    EXPECT_TRUE(plugin.note_queue()->held.test(60));  // played by the next one
}
