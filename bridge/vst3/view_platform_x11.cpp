// X11 parents ("X11EmbedWindowID"). The editor starts no thread, so the host's IRunLoop, queried
// from the plug frame, drives it: a kEditorFrameMs timer and an event handler on the X
// connection's descriptor, registered once the editor is open and dropped when it goes.
#include <cstdint>

#include "bridge/vst3/view_platform.hpp"

namespace Steinberg::Linux {
DEF_CLASS_IID(IRunLoop)
DEF_CLASS_IID(ITimerHandler)
DEF_CLASS_IID(IEventHandler)
}  // namespace Steinberg::Linux

namespace bridge::vst3 {

namespace {

using namespace Steinberg;

// The run loop's references to the handlers count on the view they belong to.
class X11ViewPlatform final : public ViewPlatform, public Linux::ITimerHandler, public Linux::IEventHandler {
public:
    explicit X11ViewPlatform(FUnknown& view) : view_(view) {}
    ~X11ViewPlatform() override { stop(); }

    FIDString type() const override { return kPlatformTypeX11EmbedWindowID; }

    bool prepare(IPlugFrame* frame) noexcept override {
        stop();
        Linux::IRunLoop* loop = nullptr;
        if (!frame || frame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) != kResultOk ||
            !loop) {
            log_view_error("IPlugView::attached: the plug frame offers no IRunLoop");
            return false;
        }
        run_loop_ = loop;
        return true;
    }

    bool start(bridge::core::Editor& editor) noexcept override {
        if (!run_loop_) return false;
        editor_ = &editor;
        timer_registered_ = run_loop_->registerTimer(this, bridge::core::kEditorFrameMs) == kResultOk;
        if (!timer_registered_) {
            log_view_error("IPlugView::attached: the host refused the editor's timer");
            return false;
        }
        // The timer also drains the X connection, so the descriptor only makes input quicker.
        if (const int fd = editor.fd(); fd >= 0) {
            fd_registered_ = run_loop_->registerEventHandler(this, fd) == kResultOk;
        }
        return true;
    }

    void stop() noexcept override {
        if (run_loop_) {
            if (timer_registered_) run_loop_->unregisterTimer(this);
            if (fd_registered_) run_loop_->unregisterEventHandler(this);
            run_loop_->release();
        }
        run_loop_ = nullptr;
        editor_ = nullptr;
        timer_registered_ = fd_registered_ = false;
    }

    // ---- FUnknown ----
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        *obj = nullptr;
        if (iid == nullptr) return kInvalidArgument;
        auto is = [&](const FUID& id) { return FUnknownPrivate::iidEqual(iid, id.toTUID()); };
        if (is(Linux::ITimerHandler::iid))
            *obj = static_cast<Linux::ITimerHandler*>(this);
        else if (is(Linux::IEventHandler::iid))
            *obj = static_cast<Linux::IEventHandler*>(this);
        else
            return view_.queryInterface(iid, obj);
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return view_.addRef(); }
    uint32 PLUGIN_API release() override { return view_.release(); }

    // ---- host run loop ----
    void PLUGIN_API onTimer() override {
        try {
            if (editor_ && editor_->is_open()) editor_->on_timer();
        } catch (...) {
            log_view_error("IPlugView::onTimer");
        }
    }
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override {
        try {
            if (editor_ && editor_->is_open()) editor_->on_fd();
        } catch (...) {
            log_view_error("IPlugView::onFDIsSet");
        }
    }

private:
    FUnknown& view_;
    bridge::core::Editor* editor_ = nullptr;
    Linux::IRunLoop* run_loop_ = nullptr;  // referenced from prepare to stop
    bool timer_registered_ = false;
    bool fd_registered_ = false;
};

}  // namespace

std::unique_ptr<ViewPlatform> make_view_platform(FUnknown& view) { return std::make_unique<X11ViewPlatform>(view); }

}  // namespace bridge::vst3
