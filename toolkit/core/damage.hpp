#pragma once
// Damage tracking: what one frame draws, as the widgets report it, so that the next frame
// repaints only where the drawing changed.
//
// A widget reports pieces of its own drawing (not its children's): the area a piece may cover
// (window coordinates, logical pixels; shadows and glyph overhang included) and, when the widget
// can tell, a key that changes whenever the piece would look different. Two frames are compared
// piece by piece: a piece whose place in the tree, area and key are all unchanged costs nothing;
// any other piece, new or gone, marks its area for repainting. A piece without a key (changed())
// is repainted on every frame, and so is the area it covered on the frame before.
//
// Containers report each child through child(), which also notes how far the child's whole
// subtree reaches, so a partial repaint can skip subtrees that reach none of the repainted
// areas. GUI thread only, like the rest of drawing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "toolkit/core/event.hpp"
#include "toolkit/core/geometry.hpp"
#include "toolkit/core/hasher.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/core/tree.hpp"

namespace quorle::toolkit {

struct InheritedStyle;

// The smallest rectangle holding both; an empty one (no area) holds nothing.
inline Rect unite(const Rect& a, const Rect& b) {
    if (!(a.width > 0 && a.height > 0)) return b;
    if (!(b.width > 0 && b.height > 0)) return a;
    const float l = std::min(a.x, b.x), t = std::min(a.y, b.y);
    return {l, t, std::max(a.right(), b.right()) - l, std::max(a.bottom(), b.bottom()) - t};
}

class Damage {
public:
    // A piece that looks the same for as long as `key` and `area` stay the same.
    void drawn(const Rect& area, std::uint64_t key) {
        if (!(area.width > 0 && area.height > 0)) return;
        const std::uint64_t id = Hasher().all(path_, key, area.x, area.y, area.width, area.height).value();
        pieces_.push_back({id, area});
        reach_ = unite(reach_, area);
    }
    // A piece that may look different on every frame.
    void changed(const Rect& area) {
        if (!(area.width > 0 && area.height > 0)) return;
        volatile_.push_back(area);
        reach_ = unite(reach_, area);
    }
    // A piece that moves on its own (with a clock): it is repainted on every frame, and the
    // window keeps drawing frames while one is shown.
    void animated(const Rect& area) {
        if (!(area.width > 0 && area.height > 0)) return;
        changed(area);
        animated_ = true;
    }
    // The window draws another frame even though every piece has a key: a widget showing an
    // interim picture that its next draw replaces (its key then changes).
    void keep_drawing() { animated_ = true; }

    // Reports child `index` of the widget being reported (its widget, tree node and what its draw
    // would be given).
    template <class W>
    void child(std::size_t index, const W& widget, const Tree& tree, const InheritedStyle& style, const Layout& layout,
               const Cursor& cursor, const Rect& viewport) {
        const std::uint64_t parent_path = path_;
        const Rect parent_reach = reach_;
        path_ = Hasher().add(parent_path).add(std::uint64_t(index)).value();
        reach_ = {};
        widget.damage(tree, *this, style, layout, cursor, viewport);
        reaches_[&tree] = reach_;
        reach_ = unite(parent_reach, reach_);
        path_ = parent_path;
    }

    // A piece with its identity (place in the tree, key and area folded into one).
    struct Piece {
        std::uint64_t id;
        Rect area;
    };
    const std::vector<Piece>& pieces() const { return pieces_; }
    const std::vector<Rect>& changing() const { return volatile_; }
    // Whether a piece was reported as animated (or asked for another frame).
    bool animates() const { return animated_; }
    // How far a reported subtree's drawing reaches (an empty rectangle: it drew nothing); none
    // when it was not reported.
    std::optional<Rect> reach(const Tree& subtree) const {
        auto it = reaches_.find(&subtree);
        if (it == reaches_.end()) return std::nullopt;
        return it->second;
    }

private:
    std::vector<Piece> pieces_;
    std::vector<Rect> volatile_;
    std::unordered_map<const Tree*, Rect> reaches_;
    std::uint64_t path_ = 0;
    Rect reach_;
    bool animated_ = false;
};

}  // namespace quorle::toolkit
