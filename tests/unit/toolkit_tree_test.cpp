// Widget tree: states kept across rebuilds by position and tag; dropped states destroyed.
#include <gtest/gtest.h>

#include "toolkit_support.hpp"

namespace tk = quorle::toolkit;
using tk::testing::Harness;

namespace {

struct Msg {};

// Counts live states; `label` tells which widget made it.
struct Probe {
    static inline int alive = 0;
    static inline std::vector<int> destroyed;
    int label;
    int hits = 0;
    explicit Probe(int l) : label(l) { ++alive; }
    Probe(Probe&&) = delete;
    ~Probe() {
        --alive;
        destroyed.push_back(label);
    }
};
struct Other {
    int x = 0;
};

template <class StateT>
class Stateful final : public tk::Widget<Msg> {
public:
    explicit Stateful(int label) : label_(label) {}
    tk::Sizing size() const override { return {tk::Length::fixed(10), tk::Length::fixed(10)}; }
    tk::Node layout(tk::Tree&, const tk::Limits& l) override {
        return tk::Node(l.resolve(size().width, size().height, {}));
    }
    void draw(const tk::Tree&, tk::Renderer&, const tk::InheritedStyle&, const tk::Layout&, tk::Cursor,
              const tk::Rect&) const override {}
    tk::Tag tag() const override { return tk::Tag::of<StateT>(); }
    tk::State state() const override {
        if constexpr (std::is_same_v<StateT, Probe>)
            return tk::State::make<Probe>(label_);
        else
            return tk::State::make<StateT>();
    }
    void update(tk::Tree& t, const tk::Event& e, const tk::Layout&, tk::Cursor, tk::Shell<Msg>&,
                const tk::Rect&) override {
        if constexpr (std::is_same_v<StateT, Probe>)
            if (std::holds_alternative<tk::window::Refresh>(e)) ++t.state_as<Probe>().hits;
    }

private:
    int label_;
};

using P = Stateful<Probe>;
using O = Stateful<Other>;

class ToolkitTree : public ::testing::Test {
protected:
    void SetUp() override {
        Probe::alive = 0;
        Probe::destroyed.clear();
    }
};

TEST_F(ToolkitTree, KeepsStateByPositionAndTag) {
    Harness<Msg> h(tk::row<Msg>(P(1), P(2)), {100, 100});
    h.send(tk::window::Refresh{});
    EXPECT_EQ(Probe::alive, 2);

    // Same kinds at the same places: both states survive (labels are the originals).
    h.rebuild(tk::row<Msg>(P(10), P(20)));
    EXPECT_EQ(Probe::alive, 2);
    EXPECT_TRUE(Probe::destroyed.empty());
    EXPECT_EQ(h.tree.children[0].state_as<Probe>().label, 1);
    EXPECT_EQ(h.tree.children[1].state_as<Probe>().hits, 1);

    // Another kind at position 0 replaces that state only, destroying it at once.
    h.rebuild(tk::row<Msg>(O(0), P(30)));
    EXPECT_EQ(Probe::destroyed, std::vector<int>{1});
    EXPECT_EQ(h.tree.children[1].state_as<Probe>().label, 2);

    // A shorter list drops the tail; a longer one creates fresh states.
    h.rebuild(tk::row<Msg>(O(0)));
    EXPECT_EQ(Probe::destroyed, (std::vector<int>{1, 2}));
    h.rebuild(tk::row<Msg>(O(0), P(40), P(50)));
    EXPECT_EQ(Probe::alive, 2);
    EXPECT_EQ(h.tree.children[2].state_as<Probe>().label, 50);
}

TEST_F(ToolkitTree, ContainerKindChangeDropsTheWholeSubtree) {
    Harness<Msg> h(tk::container<Msg>(tk::row<Msg>(P(1), P(2))), {100, 100});
    // A button in place of the row: the row's children go with it.
    h.rebuild(tk::container<Msg>(tk::button<Msg>(P(3))));
    EXPECT_EQ(Probe::alive, 1);
    EXPECT_EQ(Probe::destroyed, (std::vector<int>{1, 2}));
}

TEST_F(ToolkitTree, MappedElementKeepsItsContentsState) {
    struct Outer {
        int v;
    };
    auto view = [](int label) { return tk::Element<Msg>(P(label)).map([](Msg) { return Outer{1}; }); };
    Harness<Outer> h(tk::row<Outer>(view(1)), {100, 100});
    h.rebuild(tk::row<Outer>(view(2)));
    EXPECT_EQ(Probe::alive, 1);
    EXPECT_EQ(h.tree.children[0].state_as<Probe>().label, 1);
}

TEST_F(ToolkitTree, DroppingTheTreeDestroysEveryState) {
    {
        Harness<Msg> h(tk::column<Msg>(P(1), tk::row<Msg>(P(2), P(3))), {100, 100});
        EXPECT_EQ(Probe::alive, 3);
    }
    EXPECT_EQ(Probe::alive, 0);
}

}  // namespace
