// The window-system half of the VST3 editor view (plugin_view.hpp): the platform type its
// parents have and, where the host's run loop must drive the editor, the registration with that
// loop. view_platform_x11.cpp (IRunLoop timer and X descriptor) and view_platform_win32.cpp (the
// editor's window drives itself) implement it. Main thread only; nothing here throws.
#pragma once

#include <memory>

#include "bridge/core/editor.hpp"
#include "pluginterfaces/gui/iplugview.h"

namespace bridge::vst3 {

class ViewPlatform {
public:
    virtual ~ViewPlatform() = default;

    // The platform type attached() accepts ("X11EmbedWindowID", "HWND").
    virtual Steinberg::FIDString type() const = 0;
    // Before the editor opens: takes what it needs of the host's frame (null when the host set
    // none). False, logged, refuses the attach.
    virtual bool prepare(Steinberg::IPlugFrame* frame) noexcept = 0;
    // After the editor opened in the parent: starts driving it. False, logged, refuses the
    // attach (the view closes the editor and calls stop).
    virtual bool start(bridge::core::Editor& editor) noexcept = 0;
    // Stops driving the editor and lets go of the frame's loop; safe in any state.
    virtual void stop() noexcept = 0;
};

// The platform half of `view`. References the host takes to it count on `view`.
std::unique_ptr<ViewPlatform> make_view_platform(Steinberg::FUnknown& view);

// Logs an error of the editor view; never throws.
void log_view_error(const char* what) noexcept;

}  // namespace bridge::vst3
