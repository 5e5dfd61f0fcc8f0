// The VST3 editor view for this platform's windows: the X11 view on Linux (plugin_view.hpp).
// Windows has no view yet: the HWND view comes with the Win32 windowing layer.
#pragma once

#include <memory>

#include "bridge/core/editor.hpp"
#include "pluginterfaces/gui/iplugview.h"

namespace bridge::vst3 {

// A new view (one reference, the caller's) on `editor`; `owner` is kept alive while it lives.
// Null when the platform has no view.
Steinberg::IPlugView* create_editor_view(std::unique_ptr<bridge::core::Editor> editor, Steinberg::FUnknown* owner);

}  // namespace bridge::vst3
