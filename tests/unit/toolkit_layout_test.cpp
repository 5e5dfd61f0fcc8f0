// Layout: lengths, limits, rows, columns, containers, stacks.
#include <gtest/gtest.h>

#include "toolkit_support.hpp"

namespace tk = quorle::toolkit;
using tk::Length;
using tk::testing::Harness;

namespace {

struct LayoutMsg {};

tk::Element<LayoutMsg> box(Length w, Length h) { return tk::Space{w, h}; }
tk::Element<LayoutMsg> fixed_box(float w, float h) { return box(Length::fixed(w), Length::fixed(h)); }

struct RowCase {
    const char* name;
    std::vector<Length> widths;
    std::vector<float> expected_x;
    std::vector<float> expected_w;
};

// Printed as its name: GoogleTest would print the bytes (pointers among them), which the
// test's listed name then carries, so it would change from build to build.
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class RowLayout : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowLayout, PlacesChildrenAlongTheAxis) {
    const auto& c = GetParam();
    tk::Row<LayoutMsg> row;
    for (auto w : c.widths) row.add(box(w, Length::fixed(10)));
    Harness<LayoutMsg> h(std::move(row).spacing(10).padding(5).width(Length::fixed(300)), {400, 100});
    for (std::size_t i = 0; i < c.widths.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(h.bounds({i}).x, c.expected_x[i]);
        EXPECT_FLOAT_EQ(h.bounds({i}).width, c.expected_w[i]);
    }
}

// Inner width 290; spacing 10 between children.
INSTANTIATE_TEST_SUITE_P(
    Toolkit, RowLayout,
    ::testing::Values(RowCase{"fixed", {Length::fixed(50), Length::fixed(70)}, {5, 65}, {50, 70}},
                      RowCase{"fill_takes_rest", {Length::fixed(50), Length::fill()}, {5, 65}, {50, 230}},
                      RowCase{"portions", {Length::fill_portion(1), Length::fill_portion(3)}, {5, 85}, {70, 210}},
                      RowCase{"fill_between_fixed",
                              {Length::fixed(40), Length::fill(), Length::fixed(40)},
                              {5, 55, 255},
                              {40, 190, 40}},
                      RowCase{"overflow_squeezes_to_the_line",
                              {Length::fixed(200), Length::fixed(100), Length::fill()},
                              {5, 215, 295},
                              {200, 70, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolkitLayout, ShrinkBecomesFillWhenAChildFills) {
    // A shrinking row holding a fill child fills its parent; one without stays its content's size.
    auto fluid = tk::row<LayoutMsg>(fixed_box(20, 10), box(Length::fill(), Length::fixed(10)));
    EXPECT_EQ(fluid.size().width, Length::fill());
    auto rigid = tk::row<LayoutMsg>(fixed_box(20, 10), fixed_box(30, 10));
    EXPECT_EQ(rigid.size().width, Length::shrink());

    Harness<LayoutMsg> h(tk::column<LayoutMsg>(std::move(fluid), std::move(rigid)), {500, 200});
    EXPECT_FLOAT_EQ(h.bounds({0}).width, 500);
    EXPECT_FLOAT_EQ(h.bounds({1}).width, 50);

    // The same through a container.
    auto c = tk::container<LayoutMsg>(box(Length::fill(), Length::fixed(5))).padding(3);
    EXPECT_EQ(c.size().width, Length::fill());
    EXPECT_EQ(c.size().height, Length::shrink());
}

TEST(ToolkitLayout, ColumnAlignsAcrossAndFillsCrossAxis) {
    Harness<LayoutMsg> h(
        tk::column<LayoutMsg>(fixed_box(40, 10), fixed_box(100, 10), box(Length::fill(), Length::fixed(10)))
            .align(tk::Alignment::Center)
            .spacing(4),
        {300, 300});
    // The column shrinks to its widest non-filling child; the fill child takes that width.
    EXPECT_FLOAT_EQ(h.bounds({}).width, 300);  // fill child makes the column fill
    EXPECT_FLOAT_EQ(h.bounds({0}).x, 130);
    EXPECT_FLOAT_EQ(h.bounds({1}).y, 14);
    EXPECT_FLOAT_EQ(h.bounds({2}).width, 300);
}

TEST(ToolkitLayout, RowCrossFillTakesTallestSibling) {
    Harness<LayoutMsg> h(tk::row<LayoutMsg>(fixed_box(10, 44), box(Length::fixed(10), Length::fill())), {300, 300});
    EXPECT_FLOAT_EQ(h.bounds({}).height, 300);  // fluid: the fill child fills the row
    tk::Row<LayoutMsg> fixed_row =
        tk::row<LayoutMsg>(fixed_box(10, 44), box(Length::fixed(10), Length::fill())).height(Length::fixed(44));
    Harness<LayoutMsg> h2(std::move(fixed_row), {300, 300});
    EXPECT_FLOAT_EQ(h2.bounds({1}).height, 44);
}

TEST(ToolkitLayout, ContainerPaddingPerSideAlignmentAndLimits) {
    auto c = tk::container<LayoutMsg>(fixed_box(20, 10))
                 .padding(tk::Padding(2, 4, 6, 8))
                 .width(Length::fixed(100))
                 .height(Length::fixed(50))
                 .center();
    Harness<LayoutMsg> h(std::move(c), {400, 400});
    EXPECT_EQ(h.bounds({}), (tk::Rect{0, 0, 100, 50}));
    // Inner box: x 8..96 (88 wide), y 2..44 (42 high); child centred there.
    EXPECT_FLOAT_EQ(h.bounds({0}).x, 8 + (88 - 20) / 2.f);
    EXPECT_FLOAT_EQ(h.bounds({0}).y, 2 + (42 - 10) / 2.f);

    // A shrinking container wraps its content plus padding; limits cap a fixed size.
    Harness<LayoutMsg> s(tk::container<LayoutMsg>(fixed_box(20, 10)).padding(tk::Padding(4, 10)), {400, 400});
    EXPECT_EQ(s.bounds({}).size(), (tk::Size{40, 18}));
    Harness<LayoutMsg> capped(tk::container<LayoutMsg>(fixed_box(20, 10)).width(Length::fixed(900)), {300, 300});
    EXPECT_FLOAT_EQ(capped.bounds({}).width, 300);
}

TEST(ToolkitLayout, StackLayersCoverTheBaseOrSitWhereTheyArePlaced) {
    tk::Stack<LayoutMsg> s;
    s.add(fixed_box(200, 100));
    s.add(box(Length::fill(), Length::fill()));
    s.add(fixed_box(30, 20), tk::Placement{tk::Point{50, 60}, true});
    Harness<LayoutMsg> h(std::move(s), {400, 400});
    EXPECT_EQ(h.bounds({}).size(), (tk::Size{200, 100}));
    EXPECT_EQ(h.bounds({1}), (tk::Rect{0, 0, 200, 100}));
    EXPECT_EQ(h.bounds({2}), (tk::Rect{50, 60, 30, 20}));
}

TEST(ToolkitLayout, LimitsResolveEachLengthKind) {
    const tk::Limits l{{10, 10}, {200, 100}};
    EXPECT_EQ(l.resolve(Length::fill(), Length::shrink(), {50, 5}), (tk::Size{200, 10}));
    EXPECT_EQ(l.resolve(Length::fixed(500), Length::fixed(50), {}), (tk::Size{200, 50}));
    EXPECT_EQ(l.width(Length::fixed(60)).resolve(Length::fill(), Length::shrink(), {}).width, 60);
    // Fill in an unbounded axis falls back to the intrinsic size.
    EXPECT_EQ(tk::Limits{}.resolve(Length::fill(), Length::fill(), {7, 9}), (tk::Size{7, 9}));
}

}  // namespace
