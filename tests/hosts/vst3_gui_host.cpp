/*
 * Plays the host's side of a VST3 editor: Vst3EditorHost creates the view and attaches it to a
 * parent window, and Vst3PlugFrame is the object the view calls back. On Linux the frame also
 * serves as the run loop, turning the view's handlers into descriptor and timer callbacks on the
 * test's loop. These run only while the test turns that loop. open() and close() form a pair, with
 * the frame set before attaching and taken away after removal.
 */
#include "hosts/vst3_gui_host.hpp"

#include <cstring>

// The view interfaces' ids, for the test binary (the plug-in has its own hidden copy).
namespace Steinberg {
DEF_CLASS_IID(IPlugView)
DEF_CLASS_IID(IPlugFrame)
DEF_CLASS_IID(IPlugViewContentScaleSupport)
#if SMTG_OS_LINUX
namespace Linux {
DEF_CLASS_IID(IRunLoop)
DEF_CLASS_IID(ITimerHandler)
DEF_CLASS_IID(IEventHandler)
}  // namespace Linux
#endif
}  // namespace Steinberg

namespace quorle::test {

#if SMTG_OS_LINUX
namespace lx = Steinberg::Linux;
#endif

sb::tresult PLUGIN_API Vst3PlugFrame::queryInterface(const sb::TUID iid, void** obj) {
    // The result is cleared before matching, so a refused interface leaves the caller with null.
    if (!obj) return sb::kInvalidArgument;
    *obj = nullptr;
    auto is = [&](const sb::FUID& id) { return sb::FUnknownPrivate::iidEqual(iid, id.toTUID()); };
    // FUnknown is answered through the IPlugFrame base, since on Linux the run-loop interface
    // brings a second FUnknown base and a plain cast would be ambiguous.
    if (is(sb::FUnknown::iid) || is(sb::IPlugFrame::iid)) {
        *obj = static_cast<sb::IPlugFrame*>(this);
#if SMTG_OS_LINUX
    } else if (is(lx::IRunLoop::iid) && offer_run_loop) {
        *obj = static_cast<lx::IRunLoop*>(this);
#endif
    } else {
        return sb::kNoInterface;
    }
    return sb::kResultOk;
}

sb::tresult PLUGIN_API Vst3PlugFrame::resizeView(sb::IPlugView* view, sb::ViewRect* new_size) {
    // Counted before the arguments are checked, so refused requests count as well.
    ++resize_requests;
    if (!view || !new_size) return sb::kInvalidArgument;
    // Grants whatever size is asked for, telling the view within its own request; the parent
    // window is not resized here.
    return view->onSize(new_size);
}

#if SMTG_OS_LINUX
sb::tresult PLUGIN_API Vst3PlugFrame::registerEventHandler(lx::IEventHandler* handler, lx::FileDescriptor fd) {
    if (!handler || handlers_.count(handler)) return sb::kInvalidArgument;
    // The loop refuses a negative descriptor or one already watched; that gives kResultFalse
    // before a reference is taken.
    if (!loop_.add_fd(fd, [handler, fd] { handler->onFDIsSet(fd); })) return sb::kResultFalse;
    // Held until the handler is unregistered, because the loop's callback captures only the raw
    // pointer.
    handler->addRef();
    handlers_[handler] = fd;
    ++handlers_registered;
    return sb::kResultOk;
}

sb::tresult PLUGIN_API Vst3PlugFrame::unregisterEventHandler(lx::IEventHandler* handler) {
    const auto it = handlers_.find(handler);
    if (it == handlers_.end()) return sb::kInvalidArgument;
    loop_.remove_fd(it->second);
    handlers_.erase(it);
    // Released last, since this may destroy the handler; by now neither the loop nor the map
    // refers to it.
    handler->release();
    return sb::kResultOk;
}

sb::tresult PLUGIN_API Vst3PlugFrame::registerTimer(lx::ITimerHandler* handler, lx::TimerInterval ms) {
    // One timer per handler: to change its period, a view must unregister it first.
    if (!handler || timers_.count(handler)) return sb::kInvalidArgument;
    handler->addRef();
    timers_[handler] =
        loop_.add_timer(static_cast<std::uint32_t>(ms), [handler](std::uint32_t) { handler->onTimer(); });
    ++timers_registered;
    last_timer_ms = ms;
    return sb::kResultOk;
}

sb::tresult PLUGIN_API Vst3PlugFrame::unregisterTimer(lx::ITimerHandler* handler) {
    const auto it = timers_.find(handler);
    if (it == timers_.end()) return sb::kInvalidArgument;
    loop_.remove_timer(it->second);
    timers_.erase(it);
    handler->release();
    return sb::kResultOk;
}

#endif

Vst3EditorHost::~Vst3EditorHost() { close(); }

sb::FIDString Vst3EditorHost::platform_type() {
#if SMTG_OS_WINDOWS
    return sb::kPlatformTypeHWND;
#else
    return sb::kPlatformTypeX11EmbedWindowID;
#endif
}

// Creates a view only to see whether there is one, and releases it without attaching it.
bool Vst3EditorHost::has_editor() {
    auto* controller = instance_.controller();
    if (!controller) return false;
    sb::IPlugView* view = controller->createView(vst::ViewType::kEditor);
    if (!view) return false;
    view->release();
    return true;
}

// Runs the host's opening steps in order and names the first that fails in `error`. A failure
// after createView leaves view_ set, and close() releases it.
bool Vst3EditorHost::open(std::uintptr_t parent_window, std::optional<float> scale, std::string* error) {
    auto fail = [&](const char* step) {
        if (error) *error = step;
        return false;
    };
    if (view_) return fail("already open");
    auto* controller = instance_.controller();
    if (!controller) return fail("no edit controller");
    view_ = controller->createView(vst::ViewType::kEditor);
    if (!view_) return fail("createView");
    // Set before attaching, so the view can already ask the frame for its run loop.
    if (view_->setFrame(&frame_) != sb::kResultOk) return fail("setFrame");
    // Given before the size is read and the view attached, so the view knows its scale by then.
    if (scale) {
        void* p = nullptr;
        if (view_->queryInterface(sb::IPlugViewContentScaleSupport::iid, &p) != sb::kResultOk || !p) {
            return fail("IPlugViewContentScaleSupport");
        }
        auto* support = static_cast<sb::IPlugViewContentScaleSupport*>(p);
        const auto r = support->setContentScaleFactor(*scale);
        // Given back before the result is checked, so the failing path holds no reference either.
        support->release();
        if (r != sb::kResultOk) return fail("setContentScaleFactor");
    }
    if (view_->isPlatformTypeSupported(platform_type()) != sb::kResultTrue) {
        return fail("isPlatformTypeSupported");
    }
    sb::ViewRect rect;
    if (view_->getSize(&rect) != sb::kResultOk) return fail("getSize");
    if (view_->attached(reinterpret_cast<void*>(parent_window), platform_type()) != sb::kResultOk) {
        return fail("attached");
    }
    attached_ = true;
    return true;
}

void Vst3EditorHost::close() {
    if (!view_) return;
    // removed() answers only a successful attached(); a view whose opening failed earlier skips
    // it.
    if (attached_) view_->removed();
    attached_ = false;
    // Takes the frame away before the release, in case something else still holds the view.
    view_->setFrame(nullptr);
    view_->release();
    view_ = nullptr;
}

std::optional<sb::ViewRect> Vst3EditorHost::size() const {
    sb::ViewRect rect;
    if (!view_ || view_->getSize(&rect) != sb::kResultOk) return std::nullopt;
    return rect;
}

}  // namespace quorle::test
