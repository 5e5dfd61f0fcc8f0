/*
 * Puts a bridge::core::Editor into a window the host supplies, and translates the host's view
 * calls into opening, closing, sizing and scaling it. Host rectangles are in physical pixels and
 * the editor works in logical ones; scale_ links the two, and logical and physical_rect convert
 * between them. Attaching prepares the platform part, opens the editor and then starts the
 * platform part; detach stops and closes in the opposite order. The frame should be set before
 * attaching, since the platform part receives it then, and a second attach is refused until the
 * view has been removed.
 */
#include "bridge/vst3/plugin_view.hpp"
#include "bridge/vst3/editor_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "bridge/core/editor_bounds.hpp"
#include "bridge/core/logger.hpp"

// The view interfaces' ids are not among the SDK files the library compiles; define them here
// (the platform files define their own).
namespace Steinberg {
DEF_CLASS_IID(IPlugView)
DEF_CLASS_IID(IPlugFrame)
DEF_CLASS_IID(IPlugViewContentScaleSupport)
}  // namespace Steinberg

namespace bridge::vst3 {

void log_view_error(const char* what) noexcept {
    // Called from catch handlers inside noexcept functions, where an exception escaping from the
    // logger would end the process.
    try {
        bridge::core::log(bridge::core::LogLevel::Error, "bridge::vst3", what);
    } catch (...) {
    }
}

namespace {

void log_error(const char* what) noexcept { log_view_error(what); }

// Nothing may unwind into the host.
template <class F>
tresult guarded(const char* where, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        // The body's own result passes through unchanged; only an exception leads here, and the
        // name of the host call is all that gets logged.
        log_error(where);
        return kInternalError;
    }
}

}  // namespace

PlugView::PlugView(std::unique_ptr<bridge::core::Editor> editor, FUnknown* owner)
    : editor_(std::move(editor)), platform_(make_view_platform(*static_cast<IPlugView*>(this))), owner_(owner) {
    // The reference keeps the owner alive as long as the view, even if the host lets go of the
    // plug-in object first.
    if (owner_) owner_->addRef();
}

PlugView::~PlugView() {
    // The order matters: the platform part stops and the window closes while the editor still
    // exists, and the editor is destroyed before the frame and the owner it may depend on are
    // released.
    detach();
    editor_.reset();
    if (frame_) frame_->release();
    if (owner_) owner_->release();
}

tresult PLUGIN_API PlugView::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (iid == nullptr) return kInvalidArgument;
    auto is = [&](const FUID& id) { return FUnknownPrivate::iidEqual(iid, id.toTUID()); };
    // The class has two interface bases at different addresses, so each id needs its own cast.
    // FUnknown goes through IPlugView each time, because COM rules want one identity pointer per
    // object.
    if (is(FUnknown::iid) || is(IPlugView::iid))
        *obj = static_cast<IPlugView*>(this);
    else if (is(IPlugViewContentScaleSupport::iid))
        *obj = static_cast<IPlugViewContentScaleSupport*>(this);
    else
        return kNoInterface;
    // The returned pointer carries its own reference, which the caller must release.
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API PlugView::addRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 PLUGIN_API PlugView::release() {
    // Acquire-release makes writes by other threads visible before the delete. The count is kept
    // in a local because refs_ is gone once the object is deleted.
    const uint32 left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

// Turns a host rectangle into a size the editor accepts. A rect from -2147483648 to 2147483647 is
// 4294967295 wide, which the 64-bit subtraction holds.
bridge::core::EditorSize PlugView::logical(const ViewRect& rect) const {
    // In 64 bits: right - left of a host's rect may not fit 32.
    const std::int64_t w = std::int64_t{rect.right} - rect.left, h = std::int64_t{rect.bottom} - rect.top;
    const auto min = editor_->min_size();
    // Bounded twice: first so that adjust_size gets a sane size, then again because its adjustment
    // may leave the bounds.
    return bridge::core::editor_size_bounded(
        editor_->adjust_size(bridge::core::editor_logical_bounded(w, h, scale_, min)), min, scale_);
}

ViewRect PlugView::physical_rect(int32 left, int32 top, bridge::core::EditorSize logical_size) const {
    // Bounded sizes are far below 2^31 physical pixels; the origin is the host's.
    const auto p = bridge::core::editor_physical(logical_size, scale_);
    // Adds in 64 bits and clamps: a left edge of 2147483600 plus 800 would overflow int32, so the
    // right edge becomes 2147483647.
    const auto edge = [](int32 from, std::uint32_t length) {
        return static_cast<int32>(std::clamp<std::int64_t>(std::int64_t{from} + length, INT32_MIN, INT32_MAX));
    };
    return ViewRect(left, top, edge(left, p.width), edge(top, p.height));
}

tresult PLUGIN_API PlugView::isPlatformTypeSupported(FIDString type) {
    return type && std::strcmp(type, platform_->type()) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API PlugView::attached(void* parent, FIDString type) {
    return guarded("IPlugView::attached", [&]() -> tresult {
        if (isPlatformTypeSupported(type) != kResultTrue) {
            log_error("IPlugView::attached: a parent of another platform type");
            return kResultFalse;
        }
        if (!parent) {
            log_error("IPlugView::attached: a null parent");
            return kResultFalse;
        }
        if (editor_->is_open()) {
            log_error("IPlugView::attached: attached already; removed comes first");
            return kResultFalse;
        }
        if (!platform_->prepare(frame_)) return kResultFalse;
        // Scale first, then bounds, then open: the bounds depend on the scale, and the window
        // should open at a size already within them.
        editor_->set_scale(scale_);
        bridge::core::editor_keep_in_bounds(*editor_, scale_);
        if (!editor_->open(reinterpret_cast<std::uintptr_t>(parent))) {
            log_error("IPlugView::attached: the editor window could not be opened in the parent");
            // The platform part has been prepared by now and must be stopped even though no window
            // opened.
            detach();
            return kResultFalse;
        }
        if (!platform_->start(*editor_)) {
            // The editor is open at this point, so detach closes it too; left open, it would make
            // the next attach fail as already attached.
            detach();
            return kResultFalse;
        }
        return kResultOk;
    });
}

// Shared by the destructor, removed and the failure paths of attached, so it must cope with an
// editor that never opened.
void PlugView::detach() noexcept {
    try {
        platform_->stop();
        if (editor_ && editor_->is_open()) editor_->close();
    } catch (...) {
        log_error("IPlugView::removed");
    }
}

tresult PLUGIN_API PlugView::removed() {
    // Read before detach, which closes the editor and would make this false each time.
    const bool was_attached = editor_->is_open();
    detach();
    if (was_attached) return kResultOk;
    log_error("IPlugView::removed: not attached");
    return kResultFalse;
}

// The editor reads the keyboard and wheel from its own window.
tresult PLUGIN_API PlugView::onWheel(float) { return kResultFalse; }
// kResultFalse tells the host the key was not used, leaving it free for the host's own shortcuts.
tresult PLUGIN_API PlugView::onKeyDown(char16, int16, int16) { return kResultFalse; }
tresult PLUGIN_API PlugView::onKeyUp(char16, int16, int16) { return kResultFalse; }
tresult PLUGIN_API PlugView::onFocus(TBool) { return kResultOk; }

tresult PLUGIN_API PlugView::getSize(ViewRect* size) {
    if (!size) return kInvalidArgument;
    return guarded("IPlugView::getSize", [&]() -> tresult {
        *size = physical_rect(0, 0, bridge::core::editor_size_bounded(*editor_, scale_));
        return kResultOk;
    });
}

tresult PLUGIN_API PlugView::onSize(ViewRect* new_size) {
    if (!new_size) return kInvalidArgument;
    // Goes through the same conversion as checkSizeConstraint, so both apply the same limits to a
    // given rectangle.
    return guarded("IPlugView::onSize",
                   [&]() -> tresult { return editor_->set_size(logical(*new_size)) ? kResultOk : kResultFalse; });
}

tresult PLUGIN_API PlugView::setFrame(IPlugFrame* frame) {
    // The new frame is referenced before the old one is released; if the host passes the same
    // frame again, releasing first could destroy it. Null clears the frame.
    if (frame) frame->addRef();
    if (frame_) frame_->release();
    frame_ = frame;
    return kResultOk;
}

tresult PLUGIN_API PlugView::canResize() {
    return guarded("IPlugView::canResize",
                   [&]() -> tresult { return editor_->can_resize() ? kResultTrue : kResultFalse; });
}

tresult PLUGIN_API PlugView::checkSizeConstraint(ViewRect* rect) {
    if (!rect) return kInvalidArgument;
    // Keeps the left and top edges and moves the right and bottom ones. An unsuitable size is
    // corrected, not refused, so the answer is kResultTrue.
    return guarded("IPlugView::checkSizeConstraint", [&]() -> tresult {
        *rect = physical_rect(rect->left, rect->top, logical(*rect));
        return kResultTrue;
    });
}

tresult PLUGIN_API PlugView::setContentScaleFactor(ScaleFactor factor) {
    return guarded("IPlugViewContentScaleSupport::setContentScaleFactor", [&]() -> tresult {
        // Out of bounds is clamped; the size shrinks should it no longer fit at the new scale.
        const auto bounded = bridge::core::editor_scale_bounded(factor);
        if (!bounded) return kInvalidArgument;
        // scale_ changes only after the editor has accepted the factor; otherwise the conversions
        // would use a scale the editor isn't drawing at.
        if (!editor_->set_scale(*bounded)) return kResultFalse;
        scale_ = *bounded;
        bridge::core::editor_keep_in_bounds(*editor_, scale_);
        return kResultOk;
    });
}

IPlugView* create_editor_view(std::unique_ptr<bridge::core::Editor> editor, FUnknown* owner) {
    return new PlugView(std::move(editor), owner);
}

}  // namespace bridge::vst3
