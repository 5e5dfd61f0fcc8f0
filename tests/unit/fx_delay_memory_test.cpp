// Memory of the Delay's lines: page-backed buffers that stay out of resident memory until the
// Delay runs, clears that touch only what was written, and buffers that move but never copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include "kestrune/src/effects/chain/fx_chain.hpp"
#include "kestrune/src/effects/delay/delay_line.hpp"
#include "kestrune/src/effects/delay/page_buffer.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kestrune::effects {
namespace {

using delay::DelayLine;
using delay::PageBuffer;

static_assert(!std::is_copy_constructible_v<PageBuffer> && !std::is_copy_assignable_v<PageBuffer>);
static_assert(std::is_nothrow_move_constructible_v<PageBuffer> && std::is_nothrow_move_assignable_v<PageBuffer>);
static_assert(!std::is_copy_constructible_v<DelayLine>);

TEST(PageBuffer, ZeroedAtEverySizeAndPagedOnlyWhenLarge) {
    constexpr std::size_t kPagedFloats = PageBuffer::kPageAllocatedBytes / sizeof(float);
    struct Case {
        std::size_t n;
        bool paged;
    };
    for (const Case c : {Case{1, false}, Case{kPagedFloats - 1, false}, Case{kPagedFloats, true},
                         Case{kPagedFloats + 1, true}, Case{120004, true}}) {
        PageBuffer b(c.n);
        ASSERT_EQ(b.size(), c.n);
        EXPECT_EQ(b.page_allocated(), c.paged) << c.n;
        EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](float v) { return v == 0.0f; })) << c.n;
        b[c.n - 1] = 1.5f;  // the last sample is writable
        EXPECT_EQ(b.data()[c.n - 1], 1.5f);
    }
}

TEST(PageBuffer, MovesHandOverTheBlockAndLeaveTheSourceEmpty) {
    for (std::size_t n : {std::size_t{16}, std::size_t{200000}}) {
        PageBuffer a(n);
        a[3] = 7.0f;
        const float* block = a.data();
        PageBuffer b(std::move(a));
        EXPECT_EQ(b.data(), block);
        EXPECT_EQ(b.size(), n);
        EXPECT_EQ(a.data(), nullptr);  // NOLINT(bugprone-use-after-move): the moved-from state is the point
        EXPECT_EQ(a.size(), 0u);
        PageBuffer c(8);
        c = std::move(b);  // frees c's own block, takes b's
        EXPECT_EQ(c.data(), block);
        EXPECT_EQ(c[3], 7.0f);
        EXPECT_EQ(b.data(), nullptr);  // NOLINT(bugprone-use-after-move)
    }
}

TEST(PageBuffer, SizesTheSystemCannotGiveThrowBadAlloc) {
    const std::size_t max = std::numeric_limits<std::size_t>::max();
    for (std::size_t n : {max, max / sizeof(float) + 1, max / sizeof(float) / 2}) {
        EXPECT_THROW(PageBuffer{n}, std::bad_alloc) << n;
    }
}

// The same pushes, then delay_clear_written on one line and delay_clear on the other: the two
// lines hold the same samples and behave the same afterwards, whether or not the line wrapped.
TEST(DelayLineMemory, ClearingWhatWasWrittenEqualsAFullClear) {
    for (std::size_t pushes : {std::size_t{0}, std::size_t{1}, std::size_t{10}, std::size_t{19}, std::size_t{20},
                               std::size_t{21}, std::size_t{47}}) {
        DelayLine a(20);
        DelayLine b(20);
        for (std::size_t i = 0; i < pushes; ++i) {
            delay::delay_push(a, static_cast<float>(i + 1));
            delay::delay_push(b, static_cast<float>(i + 1));
        }
        delay::delay_clear_written(a);
        delay::delay_clear(b);
        EXPECT_TRUE(std::equal(a.buffer.begin(), a.buffer.end(), b.buffer.begin())) << pushes;
        EXPECT_TRUE(std::all_of(a.buffer.begin(), a.buffer.end(), [](float v) { return v == 0.0f; })) << pushes;
        EXPECT_EQ(a.write_pos, 0u);
        for (std::size_t i = 0; i < 25; ++i) {  // past one wrap: the extent is tracked again
            delay::delay_push(a, 0.5f * static_cast<float>(i));
            delay::delay_push(b, 0.5f * static_cast<float>(i));
        }
        delay::delay_clear_written(a);
        EXPECT_TRUE(std::all_of(a.buffer.begin(), a.buffer.end(), [](float v) { return v == 0.0f; })) << pushes;
    }
}

#if defined(__linux__)

// Resident pages of a buffer's block (whole pages inside it).
std::size_t resident_pages(const PageBuffer& b) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(b.data());
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t last = (start + b.size() * sizeof(float)) / page * page;
    if (last <= first) return 0;
    std::vector<unsigned char> in_core((last - first) / page);
    if (mincore(reinterpret_cast<void*>(first), last - first, in_core.data()) != 0) return SIZE_MAX;
    return static_cast<std::size_t>(
        std::count_if(in_core.begin(), in_core.end(), [](unsigned char v) { return (v & 1) != 0; }));
}

TEST(DelayLineMemory, ClearTouchesNoPageThatWasNeverWritten) {
    DelayLine line(400000);  // 1.6 MB
    ASSERT_TRUE(line.buffer.page_allocated());
    EXPECT_EQ(resident_pages(line.buffer), 0u) << "a new line's pages are not resident";
    for (int i = 0; i < 1000; ++i) delay::delay_push(line, 1.0f);
    delay::delay_clear_written(line);
    const std::size_t after_one_page = resident_pages(line.buffer);
    EXPECT_LE(after_one_page, 2u) << "only the written start of the line is touched";
    EXPECT_EQ(line.buffer[999], 0.0f);
}

std::array<bool, kFxKinds> all_but(FxKind kind) {
    std::array<bool, kFxKinds> e;
    e.fill(true);
    e[fx_index(kind)] = false;
    return e;
}

// A freshly built chain whose Delay is off keeps the Delay's lines out of resident memory, even
// while every other effect runs; once the Delay runs, its lines are in use and it echoes.
TEST(DelayLineMemory, DelayLinesBecomeResidentOnlyWhenTheDelayRuns) {
    const float rate = 48000.0f;
    chain::FxChain c(rate);
    const chain::FxOrder order = chain::sanitize_fx_order({});
    FxFrame f{};
    f.delay_time = 0.1f;
    f.delay_feedback = 0.3f;
    f.delay_mix = 1.0f;
    f.delay_low_cut = 20.0f;
    f.delay_high_cut = 20000.0f;
    f.delay_type = 0;
    f.chorus_mix = f.flanger_mix = f.reverb_mix = f.eq_mix = f.rotary_mix = 0.5f;
    const PageBuffer* lines[] = {&c.delay_state.line_l.buffer, &c.delay_state.line_r.buffer,
                                 &c.delay_state.bbd_l.line.buffer, &c.delay_state.bbd_r.line.buffer};
    for (const PageBuffer* b : lines) {
        ASSERT_TRUE(b->page_allocated());
        EXPECT_EQ(resident_pages(*b), 0u) << "built, never run";
    }
    chain::set_fx_state(c, all_but(FxKind::Delay), order);
    for (int i = 0; i < 24000; ++i) (void)chain::run_fx_slots(c, f, StereoSample{0.25f, -0.25f});
    for (const PageBuffer* b : lines) EXPECT_EQ(resident_pages(*b), 0u) << "the other effects ran, the Delay did not";

    std::array<bool, kFxKinds> delay_only{};
    delay_only[fx_index(FxKind::Delay)] = true;
    chain::set_fx_state(c, delay_only, order);
    float echo = 0.0f;
    const std::size_t n = static_cast<std::size_t>(0.5f * rate);
    for (std::size_t i = 0; i < n; ++i) {
        // A 50 ms burst, so that the slot's fade-in does not decide what is heard; its echo
        // starts 0.1 s later, when the input is silent.
        const StereoSample y = chain::run_fx_slots(c, f, i < 2400 ? StereoSample{0.5f, 0.5f} : StereoSample{});
        if (i >= 5280 && i < 7000) echo = std::max(echo, std::fabs(y.l));
    }
    EXPECT_GT(echo, 0.1f) << "the Delay echoes after 0.1 s";
    const std::size_t written_pages = n * sizeof(float) / static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    EXPECT_GE(resident_pages(c.delay_state.line_l.buffer), written_pages - 1);
    EXPECT_GE(resident_pages(c.delay_state.line_r.buffer), written_pages - 1);
}

// The Init scene (Room reverb and Rotary on, the rest off): the lines of the effects that are
// off and of the Reverb's inactive Hall network stay out of resident memory while it plays.
TEST(DelayLineMemory, LinesOfEffectsThatDoNotRunStayOutOfResidentMemory) {
    chain::FxChain c(48000.0f);
    FxFrame f{};
    f.reverb_type = 0;  // Room
    f.reverb_mix = f.rotary_mix = 0.5f;
    f.chorus_mix = f.flanger_mix = 0.5f;
    struct Case {
        const char* name;
        const PageBuffer* buffer;
    };
    std::vector<Case> idle = {{"chorus left", &c.chorus_state.line_left.buffer},
                              {"chorus right", &c.chorus_state.line_right.buffer},
                              {"flanger left", &c.flanger_state.line_left.buffer},
                              {"flanger right", &c.flanger_state.line_right.buffer}};
    for (std::size_t k = 0; k < c.reverb_state.hall.lines.size(); ++k) {
        idle.push_back({"hall line", &c.reverb_state.hall.lines[k].buffer});
    }
    std::array<bool, kFxKinds> on{};
    on[fx_index(FxKind::Reverb)] = on[fx_index(FxKind::Rotary)] = true;
    chain::set_fx_state(c, on, chain::sanitize_fx_order({}));
    float peak = 0.0f;
    for (int i = 0; i < 24000; ++i) {
        const StereoSample y = chain::run_fx_slots(c, f, StereoSample{i < 4800 ? 0.25f : 0.0f, 0.0f});
        peak = std::max(peak, std::fabs(y.l));
    }
    EXPECT_GT(peak, 0.01f) << "the scene sounds";
    for (const Case& k : idle) {
        EXPECT_TRUE(k.buffer->page_allocated()) << k.name;
        EXPECT_EQ(resident_pages(*k.buffer), 0u) << k.name;
    }
}

#endif

}  // namespace
}  // namespace kestrune::effects
