// The VST3 editor view: an IPlugView for "X11EmbedWindowID" parents that opens the plug-in's
// editor, with content-scale support. The host's IRunLoop (queried from the IPlugFrame) drives
// the editor: a kEditorFrameMs timer and an event handler on the X connection's descriptor,
// registered in attached and dropped in removed.
//
// Sizes in ViewRect are physical pixels; the editor's are logical, converted with the content
// scale. Main thread only. The view holds a reference to its controller for its lifetime.
#pragma once

#include <atomic>
#include <memory>

#include "bridge/core/editor.hpp"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

namespace bridge::vst3 {

using namespace Steinberg;

class PlugView final : public IPlugView,
                       public IPlugViewContentScaleSupport,
                       public Linux::ITimerHandler,
                       public Linux::IEventHandler {
public:
    // `owner` is addRef'ed until the view goes.
    PlugView(std::unique_ptr<bridge::core::Editor> editor, FUnknown* owner);
    PlugView(const PlugView&) = delete;
    PlugView& operator=(const PlugView&) = delete;

    // ---- FUnknown ----
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    uint32 PLUGIN_API release() override;

    // ---- IPlugView ----
    tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override;
    tresult PLUGIN_API attached(void* parent, FIDString type) override;
    tresult PLUGIN_API removed() override;
    tresult PLUGIN_API onWheel(float distance) override;
    tresult PLUGIN_API onKeyDown(char16 key, int16 key_code, int16 modifiers) override;
    tresult PLUGIN_API onKeyUp(char16 key, int16 key_code, int16 modifiers) override;
    tresult PLUGIN_API getSize(ViewRect* size) override;
    tresult PLUGIN_API onSize(ViewRect* new_size) override;
    tresult PLUGIN_API onFocus(TBool state) override;
    tresult PLUGIN_API setFrame(IPlugFrame* frame) override;
    tresult PLUGIN_API canResize() override;
    tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) override;

    // ---- IPlugViewContentScaleSupport ----
    tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

    // ---- host run loop ----
    void PLUGIN_API onTimer() override;
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override;

private:
    ~PlugView();
    void detach() noexcept;
    bridge::core::EditorSize logical(const ViewRect& rect) const;
    int32 physical(std::uint32_t logical) const;

    std::atomic<uint32> refs_{1};
    std::unique_ptr<bridge::core::Editor> editor_;
    FUnknown* owner_;
    IPlugFrame* frame_ = nullptr;          // referenced
    Linux::IRunLoop* run_loop_ = nullptr;  // referenced while attached
    bool timer_registered_ = false;
    bool fd_registered_ = false;
    double scale_ = 1.0;
};

}  // namespace bridge::vst3
