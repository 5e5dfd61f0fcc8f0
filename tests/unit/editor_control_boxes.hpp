// Where the editor's controls lie: the bounds of every control in a laid-out view, found by
// their widget states' tags, in tree order. The window tests aim their clicks with it.
#pragma once

#include <string>
#include <vector>

#include "pallidor/src/widgets/drawbar.hpp"
#include "pallidor/src/widgets/knob.hpp"
#include "pallidor/src/widgets/segmented.hpp"
#include "pallidor/src/widgets/tab_switch.hpp"
#include "pallidor/src/widgets/toggle_button.hpp"
#include "src/editor/editor_program.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::editor::testing {

struct ControlBox {
    std::string kind;  // drawbar, knob, tab, toggle, segmented
    toolkit::Rect bounds;
};

inline void collect_controls(const toolkit::Tree& tree, const toolkit::Node& node, toolkit::Vector offset,
                             std::vector<ControlBox>& out) {
    namespace wd = quorle::pallidor::widgets;
    const toolkit::Rect b = node.bounds.translated(offset);
    const std::pair<toolkit::Tag, const char*> kinds[] = {{toolkit::Tag::of<wd::DrawbarState>(), "drawbar"},
                                                          {toolkit::Tag::of<wd::KnobState>(), "knob"},
                                                          {toolkit::Tag::of<wd::TabSwitchState>(), "tab"},
                                                          {toolkit::Tag::of<wd::ToggleButtonState>(), "toggle"},
                                                          {toolkit::Tag::of<wd::SegmentedState>(), "segmented"}};
    for (const auto& [tag, name] : kinds)
        if (tree.tag == tag) out.push_back({name, b});
    // A wrapper that lays its one child out as its own node (a mouse area): the child shares it.
    if (tree.children.size() == 1 && node.children.size() != 1) {
        collect_controls(tree.children[0], node, offset, out);
        return;
    }
    if (tree.children.size() != node.children.size()) return;
    for (std::size_t i = 0; i < tree.children.size(); ++i)
        collect_controls(tree.children[i], node.children[i], {b.x, b.y}, out);
}

// The controls of a program's root view in a window of `size`.
inline std::vector<ControlBox> control_boxes(const QuorleGui& s, toolkit::Size size) {
    toolkit::Element<Message> view = EditorApp::view(s);
    toolkit::Tree tree = toolkit::make_tree(view.widget());
    const toolkit::Node node = view->layout(tree, toolkit::Limits{{}, size});
    std::vector<ControlBox> out;
    collect_controls(tree, node, {}, out);
    return out;
}

// The n-th control of a kind (from 0).
inline toolkit::Rect nth(const std::vector<ControlBox>& boxes, const std::string& kind, std::size_t n) {
    for (const ControlBox& b : boxes)
        if (b.kind == kind && n-- == 0) return b.bounds;
    return {};
}

}  // namespace quorle::editor::testing
