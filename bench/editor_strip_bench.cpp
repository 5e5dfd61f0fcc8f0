// The split strip and the keyboard under the editor's page, each drawn offscreen as a frame
// draws it: the widget built from the parameters or the shell (as every view rebuild does),
// laid out at the editor's width and drawn; three zones with both chips, two held keys.
//
// The argument is the content scale in hundredths.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "src/editor/page_body.hpp"
#include "src/editor/split_strip.hpp"
#include "toolkit/toolkit.hpp"

namespace {

namespace tk = quorle::toolkit;
namespace pw = quorle::pallidor::widgets;

constexpr tk::Size kStrip{894, 24};
constexpr tk::Size kKeys{894, 48};

// Builds the element, lays it out and draws it into `cr` at its place.
template <class M>
void build_and_draw(tk::Element<M> element, tk::Tree& tree, cairo_t* cr, tk::Size size) {
    tk::diff_tree(tree, element.widget());
    const tk::Node node = element->layout(tree, tk::Limits{{}, size});
    tk::Renderer r(cr);
    element->draw(tree, r, tk::InheritedStyle{}, tk::Layout(node), tk::Cursor::at({60, 12}),
                  {0, 0, size.width, size.height});
    r.finish();
}

// Draws one widget per iteration into an image of its size at the argument's scale.
class Scene {
public:
    Scene(float scale, tk::Size size)
        : size_(size), image_(int(std::lround(size.width * scale)), int(std::lround(size.height * scale))) {
        cr_ = cairo_create(image_.surface());
        cairo_scale(cr_, scale, scale);
        params.lsplit.set_plain(60);  // three zones, both chips
        shell.keyboard_range = std::make_pair(std::uint8_t{24}, std::uint8_t{96});
        shell.held[60] = shell.held[64] = true;
    }
    ~Scene() { cairo_destroy(cr_); }
    template <class M>
    void frame(tk::Element<M> element) {
        build_and_draw(std::move(element), tree_, cr_, size_);
    }

    quorle::params::QuorleParams params;
    quorle::pallidor::shell::EditorShell shell =
        quorle::pallidor::shell::shell_new(std::make_shared<kestrune::channels::NoteQueue>(), {});

private:
    tk::Size size_;
    tk::Image image_;
    cairo_t* cr_ = nullptr;
    tk::Tree tree_;
};

float scale_of(const benchmark::State& s) { return float(s.range(0)) / 100.f; }

void BM_SplitStripFrame(benchmark::State& state) {
    Scene scene(scale_of(state), kStrip);
    for (auto _ : state) scene.frame(pw::zone_bar_element(quorle::editor::split_strip(scene.params)));
}

void BM_KeyboardFrame(benchmark::State& state) {
    Scene scene(scale_of(state), kKeys);
    for (auto _ : state) scene.frame(pw::keyboard_element(quorle::editor::shell_keyboard(scene.shell)));
}

}  // namespace

BENCHMARK(BM_SplitStripFrame)->Arg(100)->Arg(175)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyboardFrame)->Arg(100)->Arg(175)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
