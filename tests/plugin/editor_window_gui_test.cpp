// Quorle's own editor through the real binary in the in-repo CLAP and VST3 test hosts, on this
// platform's windows: X11 under a private Xvfb on Linux, Win32 under Wine (on the Xvfb CTest
// starts for it) on Windows. The bodies run on both. Through either host it opens in the parent
// at the size it reports and paints; clicks reach the FX tab (the FX page shows) and the copy
// button (another program then reads the preset text from the clipboard); it resizes at a
// scale of 1.75, closes and reopens, and outlives its parent window. Through CLAP: the size
// survives a reopen, SYNTH_PAGE picks the start page, and the header's scope moves while notes
// play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#if defined(_WIN32)
#include <windows.h>  // first: the Windows headers below need its types

#include <psapi.h>
#else
#include <unistd.h>
#endif

#include "hosts/clap_host.hpp"
#include "hosts/clipboard_probe.hpp"
#include "hosts/gui_test_fixture.hpp"
#include "hosts/vst3_gui_host.hpp"
#include "quorle_test_paths.hpp"
#include "tests/unit/test_environment.hpp"

namespace quorle::test {
namespace {

using namespace quorle::clap;

// Header geometry at 900 x 580 (window coordinates, logical pixels).
constexpr int kOrganTabX = 646, kFxTabX = 710, kTabTopY = 12;
constexpr int kFxTabCentreX = 731, kCopyX = 449, kHeaderCentreY = 22;
constexpr int kScopePlotLeft = 784, kScopePlotRight = 880, kScopeTop = 14, kScopeBottom = 30, kScopeCentre = 22;
constexpr std::uint32_t kBackground = 0x08090A;
constexpr std::uint32_t kAccent = 0xFF8A3D;
constexpr int kTimeoutMs = kOutcomeDeadlineMs;
// A frame of the largest window (8192 x 5120) takes far longer to draw and copy.
constexpr int kLargestWindowTimeoutMs = 30000;

float luminance(std::uint32_t rgb) {
    return 0.2126f * ((rgb >> 16) & 0xff) + 0.7152f * ((rgb >> 8) & 0xff) + 0.0722f * (rgb & 0xff);
}

bool near_rgb(std::uint32_t a, std::uint32_t b, int tol) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tol) return false;
    return true;
}

std::uint32_t physical(double logical, double scale) {
    return static_cast<std::uint32_t>(std::lround(logical * scale));
}

// The process's resident memory; none where it cannot be read.
std::optional<std::size_t> resident_bytes() {
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    // psapi.h names kernel32's K32GetProcessMemoryInfo: no psapi library to link.
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return std::nullopt;
    return counters.WorkingSetSize;
#else
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    if (!(statm >> pages >> resident)) return std::nullopt;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// The largest window's back buffer alone: 8192 x 5120 pixels of 4 bytes.
constexpr std::size_t kLargeBufferBytes = std::size_t{8192} * 5120 * 4;

// One Quorle instance with its editor, through the CLAP gui extension or the VST3 plug view, so
// that one test body covers both front-ends.
class EditorHost {
public:
    virtual ~EditorHost() = default;
    // Opens the editor in `parent` at the host's `scale`; false with the failing step in `error`.
    virtual bool open(std::uintptr_t parent, double scale, std::string* error) = 0;
    virtual void close() = 0;
    // The size the editor reports, in physical pixels.
    virtual std::optional<std::pair<std::uint32_t, std::uint32_t>> size() const = 0;
    // The host's resize, in physical pixels.
    virtual bool set_size(std::uint32_t width, std::uint32_t height) = 0;
    // The host's resize exactly as asked, without asking the plug-in to adjust it first; the
    // size the editor took.
    virtual std::optional<std::pair<std::uint32_t, std::uint32_t>> force_size(std::uint32_t width,
                                                                              std::uint32_t height) = 0;
    // What the plug-in makes of a proposed size (adjust_size, checkSizeConstraint).
    virtual std::optional<std::pair<std::uint32_t, std::uint32_t>> adjust(std::uint32_t width,
                                                                          std::uint32_t height) = 0;
    // The host's content scale while open; whether the plug-in took it.
    virtual bool set_scale(double scale) = 0;
    virtual TestRunLoop& run_loop() = 0;
};

class ClapEditorHost final : public EditorHost {
public:
    explicit ClapEditorHost(std::string* error) : library_(ClapLibrary::open(QUORLE_CLAP_PATH, error)) {
        if (library_) plugin_ = ClapInstance::create(*library_);
    }
    bool ok() const { return plugin_ != nullptr; }
    bool open(std::uintptr_t parent, double scale, std::string* error) override {
        return plugin_->gui_open(parent, scale, error);
    }
    void close() override { plugin_->gui_close(); }
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size() const override { return plugin_->gui_size(); }
    bool set_size(std::uint32_t width, std::uint32_t height) override { return plugin_->gui_set_size(width, height); }
    std::optional<std::pair<std::uint32_t, std::uint32_t>> force_size(std::uint32_t width,
                                                                      std::uint32_t height) override {
        plugin_->gui_set_size(width, height);
        return size();
    }
    std::optional<std::pair<std::uint32_t, std::uint32_t>> adjust(std::uint32_t width, std::uint32_t height) override {
        if (!gui()->adjust_size(plugin_->plugin(), &width, &height)) return std::nullopt;
        return std::make_pair(width, height);
    }
    bool set_scale(double scale) override { return gui()->set_scale(plugin_->plugin(), scale); }
    TestRunLoop& run_loop() override { return plugin_->run_loop(); }

private:
    const clap_plugin_gui* gui() const { return plugin_->extension<clap_plugin_gui>(kClapExtGui); }

    std::unique_ptr<ClapLibrary> library_;
    std::unique_ptr<ClapInstance> plugin_;
};

class Vst3EditorHostUnderTest final : public EditorHost {
public:
    explicit Vst3EditorHostUnderTest(std::string* error) : module_(Vst3Module::load(QUORLE_VST3_BUNDLE_PATH, error)) {
        if (module_) plugin_ = module_->create();
        if (plugin_) editor_ = std::make_unique<Vst3EditorHost>(*plugin_);
    }
    bool ok() const { return editor_ != nullptr; }
    bool open(std::uintptr_t parent, double scale, std::string* error) override {
        return editor_->open(parent, static_cast<float>(scale), error);
    }
    void close() override { editor_->close(); }
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size() const override {
        const auto rect = editor_->size();
        if (!rect) return std::nullopt;
        return std::make_pair(static_cast<std::uint32_t>(rect->getWidth()),
                              static_cast<std::uint32_t>(rect->getHeight()));
    }
    // As a host resizes: the view's constraint first, then onSize.
    bool set_size(std::uint32_t width, std::uint32_t height) override {
        Steinberg::ViewRect rect(0, 0, static_cast<Steinberg::int32>(width), static_cast<Steinberg::int32>(height));
        return editor_->view() && editor_->view()->checkSizeConstraint(&rect) == Steinberg::kResultTrue &&
               editor_->view()->onSize(&rect) == Steinberg::kResultOk;
    }
    std::optional<std::pair<std::uint32_t, std::uint32_t>> force_size(std::uint32_t width,
                                                                      std::uint32_t height) override {
        Steinberg::ViewRect rect(0, 0, rect_side(width), rect_side(height));
        if (!editor_->view() || editor_->view()->onSize(&rect) != Steinberg::kResultOk) return std::nullopt;
        return size();
    }
    std::optional<std::pair<std::uint32_t, std::uint32_t>> adjust(std::uint32_t width, std::uint32_t height) override {
        Steinberg::ViewRect rect(0, 0, rect_side(width), rect_side(height));
        if (!editor_->view() || editor_->view()->checkSizeConstraint(&rect) != Steinberg::kResultTrue)
            return std::nullopt;
        return std::make_pair(static_cast<std::uint32_t>(rect.getWidth()),
                              static_cast<std::uint32_t>(rect.getHeight()));
    }
    bool set_scale(double scale) override {
        Steinberg::IPlugViewContentScaleSupport* support = nullptr;
        if (!editor_->view() ||
            editor_->view()->queryInterface(Steinberg::IPlugViewContentScaleSupport::iid,
                                            reinterpret_cast<void**>(&support)) != Steinberg::kResultOk)
            return false;
        const bool ok = support->setContentScaleFactor(static_cast<float>(scale)) == Steinberg::kResultOk;
        support->release();
        return ok;
    }
    TestRunLoop& run_loop() override { return editor_->run_loop(); }

private:
    // A rect's side holds up to 2^31 - 1.
    static Steinberg::int32 rect_side(std::uint32_t v) {
        return static_cast<Steinberg::int32>(std::min<std::uint32_t>(v, 0x7FFFFFFF));
    }

    // Destroyed in reverse: the view before the instance before the module.
    std::shared_ptr<Vst3Module> module_;
    std::unique_ptr<Vst3Instance> plugin_;
    std::unique_ptr<Vst3EditorHost> editor_;
};

enum class Front { Clap, Vst3 };

// Never freed (see EditorWindowTest::SetUpTestSuite); volatile, so that the stores stay.
ClapLibrary* volatile pinned_clap = nullptr;
std::shared_ptr<Vst3Module>* volatile pinned_vst3 = nullptr;

class EditorWindowTest : public PlatformGuiTest {
protected:
    // The sanitizer build's leak suppressions name the functions that allocate
    // (tests/sanitizers/lsan.supp), and a binary unloaded before the exit-time report leaves
    // its frames nameless: one handle on each binary stays open for the process's life.
    static void SetUpTestSuite() {
        PlatformGuiTest::SetUpTestSuite();
        if (!pinned_clap) pinned_clap = ClapLibrary::open(QUORLE_CLAP_PATH).release();
        if (!pinned_vst3) pinned_vst3 = new std::shared_ptr<Vst3Module>(Vst3Module::load(QUORLE_VST3_BUNDLE_PATH));
    }
    void TearDown() override {
        set_env("SYNTH_PAGE", nullptr);
        PlatformGuiTest::TearDown();
    }
    std::optional<std::uint32_t> child_pixel(int x, int y) {
        const auto kids = parent().children();
        if (kids.size() != 1) return std::nullopt;
        return parent().pixel(kids[0], x, y);
    }
    bool painted(double scale = 1.0) { return child_pixel(1, physical(300, scale)) == kBackground; }
    // Whether the FX tab shows the raised face and the Organ tab does not.
    bool fx_tab_selected() {
        const auto organ = child_pixel(kOrganTabX, kTabTopY), fx = child_pixel(kFxTabX, kTabTopY);
        return organ && fx && luminance(*fx) > luminance(*organ) + 8;
    }
    bool organ_tab_selected() {
        const auto organ = child_pixel(kOrganTabX, kTabTopY), fx = child_pixel(kFxTabX, kTabTopY);
        return organ && fx && luminance(*organ) > luminance(*fx) + 8;
    }
    bool child_geometry_is(std::uint32_t width, std::uint32_t height) {
        const auto kids = parent().children();
        if (kids.size() != 1) return false;
        const auto g = parent().geometry(kids[0]);
        return g && g->width == width && g->height == height;
    }
    // The page body below the header, sampled on a coarse grid of logical points read where
    // they land at `scale`, in the part of the body the parent shows at 1.75 too.
    std::vector<std::uint32_t> body_samples(double scale = 1.0) {
        std::vector<std::uint32_t> out;
        for (int y = 60; y < 450; y += 30)
            for (int x = 10; x < 620; x += 30)
                out.push_back(child_pixel(physical(x, scale), physical(y, scale)).value_or(0xFFFFFFFF));
        return out;
    }
    // Colours seen in the body samples, up to a handful: a painted page is not one colour.
    static std::size_t distinct(const std::vector<std::uint32_t>& samples) {
        std::vector<std::uint32_t> seen;
        for (const auto c : samples)
            if (std::find(seen.begin(), seen.end(), c) == seen.end() && seen.size() < 8) seen.push_back(c);
        return seen.size();
    }
    static std::size_t changed(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                               int tolerance = 0) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += !near_rgb(a[i], b[i], tolerance);
        return n;
    }
    static bool click(int x, int y) { return xdotool("mousemove --sync " + screen(x, y) + " click 1"); }
    // Accent pixels off the centre line, in every fourth column of the scope's plot.
    int scope_trace_off_centre() {
        int n = 0;
        for (int x = kScopePlotLeft; x < kScopePlotRight; x += 4)
            for (int y = kScopeTop; y <= kScopeBottom; ++y)
                if (std::abs(y - kScopeCentre) > 2)
                    if (const auto p = child_pixel(x, y); p && near_rgb(*p, kAccent, 60)) ++n;
        return n;
    }
    // A new parent window in place of the one the test destroyed.
    void replace_parent() {
        parent_.reset();
        parent_ = std::make_unique<std::remove_reference_t<decltype(parent())>>(1100, 800, kParentX, kParentY);
        ASSERT_TRUE(parent().ok());
    }
};

class EditorThroughEitherHost : public EditorWindowTest, public ::testing::WithParamInterface<Front> {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::string error;
        if (GetParam() == Front::Clap) {
            auto h = std::make_unique<ClapEditorHost>(&error);
            ASSERT_TRUE(h->ok()) << error;
            host_ = std::move(h);
        } else {
            auto h = std::make_unique<Vst3EditorHostUnderTest>(&error);
            ASSERT_TRUE(h->ok()) << error;
            host_ = std::move(h);
        }
    }
    void TearDown() override {
        if (host_) host_->close();
        host_.reset();
        EditorWindowTest::TearDown();
    }
    bool run_until(const std::function<bool()>& done, int timeout_ms = kTimeoutMs) {
        return host_->run_loop().run_until(done, timeout_ms);
    }

    std::unique_ptr<EditorHost> host_;
};

TEST_P(EditorThroughEitherHost, OpensPaintsShowsTheFxPageCopiesThePresetAndReopens) {
    std::string error;
    ASSERT_TRUE(host_->open(parent().id(), 1.0, &error)) << error;
    EXPECT_EQ(host_->size(), std::make_pair(900u, 580u));
    ASSERT_TRUE(run_until([&] { return painted(); })) << "the editor paints its child window";
    EXPECT_EQ(parent().children().size(), 1u);
    EXPECT_TRUE(child_geometry_is(900, 580));
    EXPECT_TRUE(organ_tab_selected());
    const auto organ_page = body_samples();
    EXPECT_GE(distinct(organ_page), 4u) << "the Organ page is drawn, not one flat colour";

    ASSERT_TRUE(click(kFxTabCentreX, kHeaderCentreY));
    EXPECT_TRUE(run_until([&] { return fx_tab_selected(); })) << "the FX tab took the click";
    EXPECT_TRUE(run_until([&] { return changed(organ_page, body_samples()) > organ_page.size() / 8; }))
        << "the body shows the FX page";

    ASSERT_TRUE(click(kCopyX, kHeaderCentreY));
    // Until the editor has taken the click, nobody owns the clipboard and a read finds nothing.
    std::optional<std::string> text;
    run_until([&] {
        text = read_clipboard_as_other_program(host_->run_loop());
        return text.has_value();
    });
    ASSERT_TRUE(text) << "another program reads the clipboard";
    EXPECT_EQ(text->rfind("quorle-preset v1", 0), 0u) << *text;

    // Closing and reopening: a new program, back on the start page.
    host_->close();
    sync_display(parent());
    EXPECT_TRUE(parent().children().empty());
    ASSERT_TRUE(host_->open(parent().id(), 1.0, &error)) << error;
    // Until the new window paints, Windows may show what was there before.
    EXPECT_TRUE(run_until([&] { return painted() && organ_tab_selected(); }));
}

// At a host scale of 1.75 sizes are physical pixels and the page is the same picture 1.75 times
// larger; a resize moves the window and the editor fills it, and a reopen keeps the size.
TEST_P(EditorThroughEitherHost, ScalesByOneAndThreeQuartersAndResizes) {
    constexpr double kScale = 1.75;
    std::string error;
    ASSERT_TRUE(host_->open(parent().id(), 1.0, &error)) << error;
    ASSERT_TRUE(run_until([&] { return painted(); }));
    const auto unscaled = body_samples();
    host_->close();

    ASSERT_TRUE(host_->open(parent().id(), kScale, &error)) << error;
    EXPECT_EQ(host_->size(), std::make_pair(physical(900, kScale), physical(580, kScale)));
    EXPECT_TRUE(child_geometry_is(physical(900, kScale), physical(580, kScale)));
    // Edges and text fall between pixels differently; the panels and their fills match. (Read
    // at a scale of 1.0 or 1.3 instead, about a tenth of the samples differ.) Until the new
    // window paints, Windows may show the old picture, so this waits for it.
    EXPECT_TRUE(run_until([&] { return changed(unscaled, body_samples(kScale), 24) < unscaled.size() / 30; }))
        << "the page is drawn at 1.75 times its size";

    // A resize lays the page out anew: the panels move.
    const auto before = body_samples(kScale);
    const std::uint32_t width = physical(1000, kScale), height = physical(700, kScale);
    ASSERT_TRUE(host_->set_size(width, height));
    EXPECT_EQ(host_->size(), std::make_pair(width, height));
    EXPECT_TRUE(run_until([&] {
        return child_geometry_is(width, height) && changed(before, body_samples(kScale)) > before.size() / 10;
    })) << "the editor fills the new size";
    sync_display(parent());
    EXPECT_TRUE(host_->run_loop().run_until_idle(kTimeoutMs)) << "the editor takes the window's reports";
    host_->close();
    ASSERT_TRUE(host_->open(parent().id(), kScale, &error)) << error;
    EXPECT_EQ(host_->size(), std::make_pair(width, height));
}

// A host may destroy its frame before it closes the editor: the editor's window goes with the
// parent, closing afterwards is quiet, and the editor opens again in a new frame.
TEST_P(EditorThroughEitherHost, OutlivesItsParentWindow) {
    std::string error;
    ASSERT_TRUE(host_->open(parent().id(), 1.0, &error)) << error;
    ASSERT_TRUE(run_until([&] { return painted(); }));
    parent().destroy();  // synchronous with the server
    EXPECT_TRUE(host_->run_loop().run_until_idle(kTimeoutMs)) << "the editor hears that its window went";
    host_->close();
    replace_parent();
    ASSERT_TRUE(host_->open(parent().id(), 1.0, &error)) << error;
    EXPECT_TRUE(run_until([&] { return painted(); }));
}

// The editor's bounds: at most 8192 x 5120 physical pixels, at least 900 x 580 logical ones,
// content scales 0.25 .. 4 (outside clamped, NaN refused).
constexpr std::uint32_t kMaxWidth = 8192, kMaxHeight = 5120;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A host's size or scale call and the physical size the editor has afterwards.
struct SizingStep {
    enum Kind { Size, Scale } kind;
    double a = 0, b = 0;  // width and height, or the scale
    std::uint32_t width = 0, height = 0;
};

struct SizingCase {
    const char* name;
    std::vector<SizingStep> steps;
};

// However absurd the calls, the editor keeps a size inside its bounds, its window takes that
// size, and it paints and reopens afterwards.
TEST_P(EditorThroughEitherHost, AnySequenceOfSizesAndScalesLeavesAValidSize) {
    using S = SizingStep;
    const std::uint32_t kHuge = 0xFFFFFFFF;
    const SizingCase cases[] = {
        {"huge sizes and back",
         {{S::Size, 23200, 23200, kMaxWidth, kMaxHeight},
          {S::Size, 16000, 12000, kMaxWidth, kMaxHeight},
          {S::Size, 900, 580, 900, 580},
          {S::Size, 0, 0, 900, 580},
          {S::Size, kHuge, kHuge, kMaxWidth, kMaxHeight},
          {S::Size, 1, kHuge, 900, kMaxHeight},
          {S::Size, 1000, 700, 1000, 700}}},
        {"absurd scales",
         {{S::Scale, 1e-9, 0, 225, 145},
          {S::Scale, 0, 0, 225, 145},
          {S::Scale, -1, 0, 225, 145},
          {S::Scale, kNaN, 0, 225, 145},
          {S::Scale, -kInf, 0, 225, 145},
          {S::Scale, kInf, 0, 3600, 2320},
          {S::Scale, 1e9, 0, 3600, 2320},
          {S::Scale, 1, 0, 900, 580}}},
        {"largest size, then scales that no longer fit it",
         {{S::Size, kMaxWidth, kMaxHeight, kMaxWidth, kMaxHeight},
          {S::Scale, 1.75, 0, 8192, 5119},
          {S::Scale, 4, 0, kMaxWidth, kMaxHeight},
          {S::Scale, 1, 0, 2048, 1280},
          {S::Size, 16000, 12000, kMaxWidth, kMaxHeight},
          {S::Size, 900, 580, 900, 580}}},
    };
    const auto size_pair = [](std::uint32_t w, std::uint32_t h) { return std::make_pair(w, h); };
    std::string error;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(host_->open(parent().id(), 1.0, &error)) << error;
        for (const auto& step : c.steps) {
            SCOPED_TRACE(testing::Message()
                         << (step.kind == S::Size ? "size " : "scale ") << step.a << " x " << step.b);
            if (step.kind == S::Size) {
                const auto w = static_cast<std::uint32_t>(step.a), h = static_cast<std::uint32_t>(step.b);
                // The host's proposal comes back bounded, and the editor takes that size.
                EXPECT_EQ(host_->adjust(w, h), size_pair(step.width, step.height));
                EXPECT_EQ(host_->force_size(w, h), size_pair(step.width, step.height));
            } else {
                EXPECT_EQ(host_->set_scale(step.a), !std::isnan(step.a));
            }
            EXPECT_EQ(host_->size(), size_pair(step.width, step.height));
            EXPECT_TRUE(run_until(
                [&] {
                    sync_display(parent());
                    return child_geometry_is(step.width, step.height);
                },
                kLargestWindowTimeoutMs))
                << "the window takes the size";
        }
        // A new window at scale 1 opens in the parent (the size is kept, in logical pixels) and
        // paints.
        host_->close();
        ASSERT_TRUE(host_->open(parent().id(), 1.0, &error)) << error;
        const auto reopened = host_->size();
        ASSERT_TRUE(reopened);
        EXPECT_TRUE(reopened->first >= 900 && reopened->first <= kMaxWidth && reopened->second >= 580 &&
                    reopened->second <= kMaxHeight);
        EXPECT_TRUE(run_until([&] { return painted(); }));
        EXPECT_TRUE(host_->set_size(900, 580));
        host_->close();
    }
}

// A huge size is bounded, and the memory of a large window goes when the window shrinks again.
TEST_P(EditorThroughEitherHost, MemoryFallsBackWhenTheWindowShrinks) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed blocks in its quarantine: resident memory cannot fall";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer keeps freed blocks in its quarantine: resident memory cannot fall";
#endif
#endif
    std::string error;
    ASSERT_TRUE(host_->open(parent().id(), 1.0, &error)) << error;
    ASSERT_TRUE(run_until([&] { return painted(); }));
    EXPECT_TRUE(host_->run_loop().run_until_idle(kTimeoutMs));
    const auto small = resident_bytes();
    ASSERT_TRUE(small) << "this platform tells the process's resident memory";

    // Asked for far more, the window takes the largest size, and a buffer of that size exists.
    ASSERT_EQ(host_->force_size(16000, 12000), std::make_pair(kMaxWidth, kMaxHeight));
    ASSERT_TRUE(run_until(
        [&] {
            sync_display(parent());
            return child_geometry_is(kMaxWidth, kMaxHeight) &&
                   resident_bytes().value_or(0) > *small + kLargeBufferBytes;
        },
        kLargestWindowTimeoutMs))
        << "a window of " << kMaxWidth << " x " << kMaxHeight << " draws into a buffer of its size";

    ASSERT_TRUE(host_->set_size(900, 580));
    EXPECT_TRUE(run_until(
        [&] {
            sync_display(parent());
            return child_geometry_is(900, 580) && resident_bytes().value_or(SIZE_MAX) < *small + kLargeBufferBytes / 2;
        },
        kLargestWindowTimeoutMs))
        << "resident memory falls back once the window is small again";
}

INSTANTIATE_TEST_SUITE_P(Hosts, EditorThroughEitherHost, ::testing::Values(Front::Clap, Front::Vst3),
                         [](const auto& info) { return info.param == Front::Clap ? "clap" : "vst3"; });

// The window state keeps logical pixels, so at a host scale too a resized window reopens at the
// size it had (1500 x 1050 physical at 1.5, not 1.5 times that); a new instance starts again.
TEST_F(EditorWindowTest, TheSizeSurvivesCloseAndReopenButNotANewInstance) {
    const struct {
        double scale;
        std::uint32_t width, height;  // physical pixels
    } cases[] = {{1.0, 1000, 700}, {1.5, 1500, 1050}};
    std::string error;
    auto library = ClapLibrary::open(QUORLE_CLAP_PATH, &error);
    ASSERT_NE(library, nullptr) << error;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        auto plugin = ClapInstance::create(*library);
        ASSERT_NE(plugin, nullptr);
        ASSERT_TRUE(plugin->gui_open(parent().id(), c.scale, &error)) << error;
        ASSERT_TRUE(plugin->gui_set_size(c.width, c.height));
        const int right = static_cast<int>(c.width) - 1, bottom = static_cast<int>(c.height) - 1;
        EXPECT_TRUE(plugin->run_loop().run_until(
            [&] {
                const auto kids = parent().children();
                const auto g = kids.size() == 1 ? parent().geometry(kids[0]) : std::nullopt;
                // The far corner is read where the parent window shows it.
                const bool seen = right >= 1100 || bottom >= 800 || child_pixel(right, bottom) == kBackground;
                return g && g->width == c.width && g->height == c.height && seen;
            },
            kTimeoutMs))
            << "the editor fills the new size";
        // The window's resize report reaches the editor.
        sync_display(parent());
        EXPECT_TRUE(plugin->run_loop().run_until_idle(kTimeoutMs));
        plugin->gui_close();
        ASSERT_TRUE(plugin->gui_open(parent().id(), c.scale, &error)) << error;
        EXPECT_EQ(plugin->gui_size(), std::make_pair(c.width, c.height));
        plugin->gui_close();

        auto fresh = ClapInstance::create(*library);
        ASSERT_NE(fresh, nullptr);
        ASSERT_TRUE(fresh->gui_open(parent().id(), c.scale, &error)) << error;
        const auto physical = [&](double logical) {
            return static_cast<std::uint32_t>(std::lround(logical * c.scale));
        };
        EXPECT_EQ(fresh->gui_size(), std::make_pair(physical(900), physical(580)));
        fresh->gui_close();
    }
}

TEST_F(EditorWindowTest, SynthPageOneOpensTheFxPage) {
    set_env("SYNTH_PAGE", "1");
    std::string error;
    auto library = ClapLibrary::open(QUORLE_CLAP_PATH, &error);
    ASSERT_NE(library, nullptr) << error;
    auto plugin = ClapInstance::create(*library);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->gui_open(parent().id(), 1.0, &error)) << error;
    ASSERT_TRUE(plugin->run_loop().run_until([&] { return painted(); }, kTimeoutMs));
    EXPECT_TRUE(fx_tab_selected());
    plugin->gui_close();
}

TEST_F(EditorWindowTest, TheScopeMovesWhileNotesPlay) {
    std::string error;
    auto library = ClapLibrary::open(QUORLE_CLAP_PATH, &error);
    ASSERT_NE(library, nullptr) << error;
    auto plugin = ClapInstance::create(*library);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->activate(48000.0, 1, 512));
    ASSERT_TRUE(plugin->start_processing());
    ASSERT_TRUE(plugin->gui_open(parent().id(), 1.0, &error)) << error;
    ASSERT_TRUE(plugin->run_loop().run_until([&] { return painted(); }, kTimeoutMs));
    // Silent blocks raise the refresh flag too; the scope is read once its drawing holds still.
    const auto flat = read_when_still(
        [&](const std::function<bool()>& done) {
            return plugin->run_loop().run_until(
                [&] {
                    plugin->process(512);
                    return done();
                },
                kTimeoutMs);
        },
        [&] { return scope_trace_off_centre(); });
    EXPECT_EQ(flat, 0) << "silence draws a flat band";

    ClapEvents chord;
    chord.note_on(0, 48, 1.0).note_on(0, 55, 1.0).note_on(0, 60, 1.0).note_on(0, 64, 1.0);
    plugin->process(512, chord);
    // The audio side raises the refresh flag after every block; the editor redraws the scope.
    float peak = 0;
    const bool moved = plugin->run_loop().run_until(
        [&] {
            const auto block = plugin->process(512);
            for (float v : block.out[0]) peak = std::max(peak, std::abs(v));
            return scope_trace_off_centre() > 4;
        },
        kTimeoutMs);
    EXPECT_GT(peak, 0.05f) << "the chord sounds";
    EXPECT_TRUE(moved) << "the scope shows the notes";
    plugin->gui_close();
    plugin->stop_processing();
}

}  // namespace
}  // namespace quorle::test
