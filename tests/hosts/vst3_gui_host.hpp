// The editor side of the VST3 test host: createView("editor"), a plug frame that offers
// IRunLoop backed by a TestRunLoop the test runs, attached/removed in a parent X11 window. On
// Windows the parent is an HWND ("HWND"), the frame offers no run loop (Windows has none) and
// the TestRunLoop dispatches the thread's window messages, which drive the editor there.
//
//   Vst3EditorHost editor(*instance);
//   editor.open(parent.id(), 1.0f, &error);
//   editor.run_loop().run_for(100);
//   editor.close();
#pragma once

#include <map>
#include <optional>
#include <string>

#include "hosts/run_loop.hpp"
#include "hosts/vst3_host.hpp"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

namespace quorle::test {

// IPlugFrame with IRunLoop (on Linux); owned by the test (reference counts are not used to free it).
class Vst3PlugFrame final : public sb::IPlugFrame
#if SMTG_OS_LINUX
    ,
                            public sb::Linux::IRunLoop
#endif
{
public:
    sb::tresult PLUGIN_API queryInterface(const sb::TUID iid, void** obj) override;
    sb::uint32 PLUGIN_API addRef() override { return 1; }
    sb::uint32 PLUGIN_API release() override { return 1; }

    sb::tresult PLUGIN_API resizeView(sb::IPlugView* view, sb::ViewRect* new_size) override;

#if SMTG_OS_LINUX
    sb::tresult PLUGIN_API registerEventHandler(sb::Linux::IEventHandler* handler,
                                                sb::Linux::FileDescriptor fd) override;
    sb::tresult PLUGIN_API unregisterEventHandler(sb::Linux::IEventHandler* handler) override;
    sb::tresult PLUGIN_API registerTimer(sb::Linux::ITimerHandler* handler, sb::Linux::TimerInterval ms) override;
    sb::tresult PLUGIN_API unregisterTimer(sb::Linux::ITimerHandler* handler) override;
#endif

    TestRunLoop& run_loop() { return loop_; }
    bool offer_run_loop = true;
    int resize_requests = 0;
    int timers_registered = 0;
    std::uint64_t last_timer_ms = 0;
    int handlers_registered = 0;
    std::size_t timers() const { return timers_.size(); }
    std::size_t handlers() const { return handlers_.size(); }

private:
    TestRunLoop loop_;
    std::map<sb::FUnknown*, std::uint32_t> timers_;
    std::map<sb::FUnknown*, int> handlers_;
};

class Vst3EditorHost {
public:
    explicit Vst3EditorHost(Vst3Instance& instance) : instance_(instance) {}
    ~Vst3EditorHost();
    Vst3EditorHost(const Vst3EditorHost&) = delete;
    Vst3EditorHost& operator=(const Vst3EditorHost&) = delete;

    // The platform type of the parents: "X11EmbedWindowID", or "HWND" on Windows.
    static sb::FIDString platform_type();
    // createView, setFrame, content scale (when given), isPlatformTypeSupported, getSize,
    // attached. False with the failing step in `error`.
    bool open(std::uintptr_t parent_window, std::optional<float> scale = std::nullopt, std::string* error = nullptr);
    // removed, setFrame(null), release.
    void close();
    bool is_open() const { return attached_; }
    // Whether createView gives a view at all (it is released at once).
    bool has_editor();

    sb::IPlugView* view() const { return view_; }
    std::optional<sb::ViewRect> size() const;
    Vst3PlugFrame& frame() { return frame_; }
    TestRunLoop& run_loop() { return frame_.run_loop(); }

private:
    Vst3Instance& instance_;
    Vst3PlugFrame frame_;
    sb::IPlugView* view_ = nullptr;
    bool attached_ = false;
};

}  // namespace quorle::test
