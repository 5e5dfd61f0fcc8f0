// The VST3 editor view for this platform's windows (plugin_view.hpp): X11 parents on Linux,
// HWND parents on Windows.
#pragma once

#include <memory>

#include "bridge/core/editor.hpp"
#include "pluginterfaces/gui/iplugview.h"

namespace bridge::vst3 {

// A new view (one reference, the caller's) on `editor`; `owner` is kept alive while it lives.
Steinberg::IPlugView* create_editor_view(std::unique_ptr<bridge::core::Editor> editor, Steinberg::FUnknown* owner);

}  // namespace bridge::vst3
