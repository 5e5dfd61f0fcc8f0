// The VST3 editor view: an IPlugView that opens the plug-in's editor in the host's parent
// window, with content-scale support. What differs between window systems (the platform type,
// and on Linux the host's IRunLoop driving the editor) is its ViewPlatform
// (view_platform.hpp); sizes, scale and the attach/remove state live here once.
//
// Sizes in ViewRect are physical pixels; the editor's are logical, converted with the content
// scale. Main thread only. The view holds a reference to its controller for its lifetime. A
// call in the wrong state (a second attached, a null or foreign parent) is refused and logged.
#pragma once

#include <atomic>
#include <memory>

#include "bridge/core/editor.hpp"
#include "bridge/vst3/view_platform.hpp"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

namespace bridge::vst3 {

using namespace Steinberg;

class PlugView final : public IPlugView, public IPlugViewContentScaleSupport {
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

private:
    ~PlugView();
    void detach() noexcept;
    // The host's rect as a logical size the editor accepts, within the bounds (editor_bounds.hpp).
    bridge::core::EditorSize logical(const ViewRect& rect) const;
    ViewRect physical_rect(int32 left, int32 top, bridge::core::EditorSize logical_size) const;

    std::atomic<uint32> refs_{1};
    std::unique_ptr<bridge::core::Editor> editor_;
    std::unique_ptr<ViewPlatform> platform_;
    FUnknown* owner_;
    IPlugFrame* frame_ = nullptr;  // referenced
    double scale_ = 1.0;
};

}  // namespace bridge::vst3
