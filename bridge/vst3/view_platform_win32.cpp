// Win32 parents ("HWND"). The editor's window drives its own frames with a window timer on the
// GUI thread's message loop, so nothing is asked of the host's frame.
#include "bridge/vst3/view_platform.hpp"

namespace bridge::vst3 {

namespace {

using namespace Steinberg;

class Win32ViewPlatform final : public ViewPlatform {
public:
    FIDString type() const override { return kPlatformTypeHWND; }
    bool prepare(IPlugFrame*) noexcept override { return true; }
    bool start(bridge::core::Editor&) noexcept override { return true; }
    void stop() noexcept override {}
};

}  // namespace

std::unique_ptr<ViewPlatform> make_view_platform(FUnknown&) { return std::make_unique<Win32ViewPlatform>(); }

}  // namespace bridge::vst3
