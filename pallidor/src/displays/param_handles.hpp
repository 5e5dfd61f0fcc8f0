// How a display's handle edits its parameters, through the editor's shared gesture emitters:
// a press opens an edit of each parameter of the handle in order and notes its value, a drag
// sets a value only when its plain value changes (a parameter whose axis the drag has not
// travelled keeps, or gets back, the value the press found), the release closes the edits, a
// double click resets each parameter to its default. An edit still open when the display's
// state is dropped is ended by the editor (OpenEdit), so the host never keeps a begin without
// its end.
//
// GUI thread.
#pragma once

#include <array>
#include <span>
#include <utility>

#include "bridge/params/param.hpp"
#include "pallidor/src/displays/display_widget.hpp"
#include "pallidor/src/displays/handle_drag.hpp"
#include "pallidor/src/gestures/open_edit.hpp"
#include "pallidor/src/gestures/param_reading.hpp"

namespace quorle::pallidor::displays {

using bridge::params::FloatParam;

inline constexpr std::size_t kMaxHandleParams = 2;

// The edits a handle drag holds open, one per parameter of the handle.
struct HandleEdits {
    std::array<gestures::OpenEdit, kMaxHandleParams> open;
    // Each parameter's unmodulated normalized value at the press.
    std::array<float, kMaxHandleParams> start{};

    HandleEdits() = default;
    HandleEdits(const HandleEdits&) = delete;
    HandleEdits& operator=(const HandleEdits&) = delete;
    // Dropped with edits still open: they end in the handle's parameter order.
    ~HandleEdits() {
        for (gestures::OpenEdit& e : open) gestures::OpenEdit dropped(std::move(e));
    }
};

// A plain value brought into the parameter's range; sent when it differs from the current value.
void set_handle_param(GestureShell& shell, FloatParam& param, float plain);
// The same from a normalized value.
void set_handle_normalized(GestureShell& shell, FloatParam& param, float normalized);

// The parameter in slot `slot` of the handle's edits (in the handle's parameter order), moved
// by a drag: to `plain` when the drag has travelled along the parameter's axis (`moved`), else
// back to the value the press found. Either way a Set only when the value changes.
void set_handle_axis(GestureShell& shell, const HandleEdits& edits, std::size_t slot, FloatParam& param, bool moved,
                     float plain);

// The common answer to a classified handle event for a handle that moves `params` (at most
// two, in order): Press opens their edits, Release closes them, DoubleClick resets each, Drag
// calls `drag(position)` to set the values. All of them capture the event; every event, a hover
// change too, asks for a redraw.
template <class Drag>
void answer_handle_event(const HandleEvent& e, std::span<FloatParam* const> params, HandleEdits& edits,
                         GestureShell& shell, Drag&& drag);

void open_handle_edits(HandleEdits& edits, std::span<FloatParam* const> params, GestureShell& shell);
void close_handle_edits(HandleEdits& edits, GestureShell& shell);
void reset_handle_params(std::span<FloatParam* const> params, GestureShell& shell);

template <class Drag>
void answer_handle_event(const HandleEvent& e, std::span<FloatParam* const> params, HandleEdits& edits,
                         GestureShell& shell, Drag&& drag) {
    using Kind = HandleEvent::Kind;
    switch (e.kind) {
        case Kind::None:
            return;
        case Kind::HoverChanged:
            break;
        case Kind::Press:
            open_handle_edits(edits, params, shell);
            break;
        case Kind::Drag:
            drag(e.position);
            break;
        case Kind::Release:
            close_handle_edits(edits, shell);
            break;
        case Kind::DoubleClick:
            reset_handle_params(params, shell);
            break;
    }
    if (!e.is(Kind::HoverChanged)) shell.capture_event();
    shell.request_redraw();
}

}  // namespace quorle::pallidor::displays
