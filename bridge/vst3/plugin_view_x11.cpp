#include "bridge/vst3/plugin_view.hpp"
#include "bridge/vst3/editor_view.hpp"

#include <cmath>
#include <cstring>

#include "bridge/core/logger.hpp"

// The view interfaces' ids are not among the SDK files the library compiles; define them here.
namespace Steinberg {
DEF_CLASS_IID(IPlugView)
DEF_CLASS_IID(IPlugFrame)
DEF_CLASS_IID(IPlugViewContentScaleSupport)
namespace Linux {
DEF_CLASS_IID(IRunLoop)
DEF_CLASS_IID(ITimerHandler)
DEF_CLASS_IID(IEventHandler)
}  // namespace Linux
}  // namespace Steinberg

namespace bridge::vst3 {

namespace {

void log_error(const char* what) noexcept {
    try {
        bridge::core::log(bridge::core::LogLevel::Error, "bridge::vst3", what);
    } catch (...) {
    }
}

// Nothing may unwind into the host.
template <class F>
tresult guarded(const char* where, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        log_error(where);
        return kInternalError;
    }
}

}  // namespace

PlugView::PlugView(std::unique_ptr<bridge::core::Editor> editor, FUnknown* owner)
    : editor_(std::move(editor)), owner_(owner) {
    if (owner_) owner_->addRef();
}

PlugView::~PlugView() {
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
    if (is(FUnknown::iid) || is(IPlugView::iid))
        *obj = static_cast<IPlugView*>(this);
    else if (is(IPlugViewContentScaleSupport::iid))
        *obj = static_cast<IPlugViewContentScaleSupport*>(this);
    else if (is(Linux::ITimerHandler::iid))
        *obj = static_cast<Linux::ITimerHandler*>(this);
    else if (is(Linux::IEventHandler::iid))
        *obj = static_cast<Linux::IEventHandler*>(this);
    else
        return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API PlugView::addRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 PLUGIN_API PlugView::release() {
    const uint32 left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

bridge::core::EditorSize PlugView::logical(const ViewRect& rect) const {
    const auto w = std::max<int32>(0, rect.getWidth()), h = std::max<int32>(0, rect.getHeight());
    return {static_cast<std::uint32_t>(std::lround(w / scale_)), static_cast<std::uint32_t>(std::lround(h / scale_))};
}

int32 PlugView::physical(std::uint32_t logical_px) const {
    return static_cast<int32>(std::lround(logical_px * scale_));
}

tresult PLUGIN_API PlugView::isPlatformTypeSupported(FIDString type) {
    return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API PlugView::attached(void* parent, FIDString type) {
    return guarded("IPlugView::attached", [&]() -> tresult {
        if (!parent || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
        if (editor_->is_open()) return kResultFalse;
        // The editor starts no thread: without the host's run loop it would never draw.
        Linux::IRunLoop* loop = nullptr;
        if (!frame_ || frame_->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) != kResultOk ||
            !loop) {
            log_error("IPlugView::attached: the plug frame offers no IRunLoop");
            return kResultFalse;
        }
        run_loop_ = loop;
        editor_->set_scale(scale_);
        if (!editor_->open(reinterpret_cast<std::uintptr_t>(parent))) {
            detach();
            return kResultFalse;
        }
        timer_registered_ = run_loop_->registerTimer(this, bridge::core::kEditorFrameMs) == kResultOk;
        if (!timer_registered_) {
            log_error("IPlugView::attached: the host refused the editor's timer");
            detach();
            return kResultFalse;
        }
        // The timer also drains the X connection, so the descriptor only makes input quicker.
        if (const int fd = editor_->fd(); fd >= 0) {
            fd_registered_ = run_loop_->registerEventHandler(this, fd) == kResultOk;
        }
        return kResultOk;
    });
}

void PlugView::detach() noexcept {
    try {
        if (run_loop_) {
            if (timer_registered_) run_loop_->unregisterTimer(this);
            if (fd_registered_) run_loop_->unregisterEventHandler(this);
            run_loop_->release();
        }
        run_loop_ = nullptr;
        timer_registered_ = fd_registered_ = false;
        if (editor_ && editor_->is_open()) editor_->close();
    } catch (...) {
        log_error("IPlugView::removed");
    }
}

tresult PLUGIN_API PlugView::removed() {
    detach();
    return kResultOk;
}

// The editor reads the keyboard and wheel from its own window.
tresult PLUGIN_API PlugView::onWheel(float) { return kResultFalse; }
tresult PLUGIN_API PlugView::onKeyDown(char16, int16, int16) { return kResultFalse; }
tresult PLUGIN_API PlugView::onKeyUp(char16, int16, int16) { return kResultFalse; }
tresult PLUGIN_API PlugView::onFocus(TBool) { return kResultOk; }

tresult PLUGIN_API PlugView::getSize(ViewRect* size) {
    if (!size) return kInvalidArgument;
    return guarded("IPlugView::getSize", [&]() -> tresult {
        const auto s = editor_->size();
        *size = ViewRect(0, 0, physical(s.width), physical(s.height));
        return kResultOk;
    });
}

tresult PLUGIN_API PlugView::onSize(ViewRect* new_size) {
    if (!new_size) return kInvalidArgument;
    return guarded("IPlugView::onSize", [&]() -> tresult {
        return editor_->set_size(editor_->adjust_size(logical(*new_size))) ? kResultOk : kResultFalse;
    });
}

tresult PLUGIN_API PlugView::setFrame(IPlugFrame* frame) {
    if (frame) frame->addRef();
    if (frame_) frame_->release();
    frame_ = frame;
    return kResultOk;
}

tresult PLUGIN_API PlugView::canResize() {
    return guarded("IPlugView::canResize", [&]() -> tresult { return editor_->can_resize() ? kResultTrue : kResultFalse; });
}

tresult PLUGIN_API PlugView::checkSizeConstraint(ViewRect* rect) {
    if (!rect) return kInvalidArgument;
    return guarded("IPlugView::checkSizeConstraint", [&]() -> tresult {
        const auto s = editor_->adjust_size(logical(*rect));
        rect->right = rect->left + physical(s.width);
        rect->bottom = rect->top + physical(s.height);
        return kResultTrue;
    });
}

tresult PLUGIN_API PlugView::setContentScaleFactor(ScaleFactor factor) {
    return guarded("IPlugViewContentScaleSupport::setContentScaleFactor", [&]() -> tresult {
        if (!std::isfinite(factor) || factor <= 0.0f) return kInvalidArgument;
        if (!editor_->set_scale(factor)) return kResultFalse;
        scale_ = factor;
        return kResultOk;
    });
}

void PLUGIN_API PlugView::onTimer() {
    try {
        if (editor_->is_open()) editor_->on_timer();
    } catch (...) {
        log_error("IPlugView::onTimer");
    }
}

void PLUGIN_API PlugView::onFDIsSet(Linux::FileDescriptor) {
    try {
        if (editor_->is_open()) editor_->on_fd();
    } catch (...) {
        log_error("IPlugView::onFDIsSet");
    }
}

IPlugView* create_editor_view(std::unique_ptr<bridge::core::Editor> editor, FUnknown* owner) {
    return new PlugView(std::move(editor), owner);
}

}  // namespace bridge::vst3
