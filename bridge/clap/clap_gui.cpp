/*
 * Embeds the plug-in's editor in a window of the host and translates between the host's physical
 * pixels and the editor's logical size. The C functions near the end find the ClapGui of a plug-in
 * and forward each call to it. The order is create, which makes the editor, then set_parent, which
 * opens its window, then show and hide; destroy undoes both steps. Where the host's run loop is
 * needed, create fetches the host's timer and fd extensions, set_parent registers with them and
 * close_editor unregisters. The size conversions share scale_, which may be set before an editor
 * exists and outlives it.
 */
#include "bridge/clap/clap_gui.hpp"

#include <cmath>
#include <cstring>

#include "bridge/clap/clap_plugin.hpp"
#include "bridge/core/editor_bounds.hpp"

namespace quorle::clap {

namespace {

// Known at compile time. Where it is false, create leaves host_timer_ null and set_parent returns
// before it would use it.
constexpr bool kRunLoop = bridge::core::kEditorNeedsHostRunLoop;

// The parent window of the platform's API as the editor's handle; 0 when there is none.
std::uintptr_t parent_handle(const clap_window& window) {
#if defined(_WIN32)
    return reinterpret_cast<std::uintptr_t>(window.win32);
#else
    return static_cast<std::uintptr_t>(window.x11);
#endif
}

}  // namespace

const char* ClapGui::window_api() {
#if defined(_WIN32)
    return kClapWindowApiWin32;
#else
    return kClapWindowApiX11;
#endif
}

// The null test has to come first, as strcmp must not be given a null pointer.
bool ClapGui::supports(const char* api, bool is_floating) {
    return api && !is_floating && std::strcmp(api, window_api()) == 0;
}

bool ClapGui::refuse(const char* where, const char* why) {
    log_error(where, why);
    return false;
}

// The host must stop calling before the members go, so plugin_.host() must still be usable at this
// point.
ClapGui::~ClapGui() { close_editor(); }

// An empty available_ means the question was not asked yet. A failed create stores false, and
// later create calls then stop here without another attempt.
bool ClapGui::available() {
    if (!available_) available_ = plugin_.instance().plugin().has_editor();
    return *available_;
}

// The size is bounded twice: once on the way from physical to logical, and again after the
// editor's own adjust_size, whose result could lie outside the bounds. It uses editor_ unchecked,
// so callers test created_ first.
bridge::core::EditorSize ClapGui::logical(std::uint32_t width, std::uint32_t height) const {
    const auto min = editor_->min_size();
    return bridge::core::editor_size_bounded(
        editor_->adjust_size(bridge::core::editor_logical_bounded(width, height, scale_, min)), min, scale_);
}

// Both pointers must be non-null; get_size and adjust_size check them before they call this.
void ClapGui::write_physical(bridge::core::EditorSize logical_size, std::uint32_t* width, std::uint32_t* height) const {
    const auto p = bridge::core::editor_physical(logical_size, scale_);
    *width = p.width;
    *height = p.height;
}

bool ClapGui::create(const char* api, bool is_floating) {
    if (!supports(api, is_floating)) return refuse("gui.create", "unsupported window API or a floating window");
    if (created_) return refuse("gui.create", "the editor exists already");
    if (!available()) return false;
    const clap_host* host = plugin_.host();
    // The host may answer null for an extension it lacks. Only the timer is required below; the fd
    // support may stay null.
    if (kRunLoop && host->get_extension) {
        host_timer_ = static_cast<const clap_host_timer_support*>(host->get_extension(host, kClapExtTimerSupport));
        host_fd_ = static_cast<const clap_host_posix_fd_support*>(host->get_extension(host, kClapExtPosixFdSupport));
    }
    // Without the host's timer the editor would never draw: on Linux it starts no thread and no
    // timer of its own.
    if (kRunLoop && (!host_timer_ || !host_timer_->register_timer || !host_timer_->unregister_timer))
        return refuse("gui.create", "the host offers no timer-support");
    // An editor can be left from an earlier create that threw before created_ was set; it is used
    // again instead of making a second one.
    if (!editor_) editor_ = plugin_.instance().plugin().create_editor(plugin_.instance());
    if (!editor_) {
        // From now on the plug-in shows no editor extensions.
        available_ = false;
        return refuse("gui.create", "the editor could not be made");
    }
    // The host may have called set_scale before there was an editor. That scale was only stored,
    // so it is passed on here, before the size is fitted to it.
    editor_->set_scale(scale_);
    bridge::core::editor_keep_in_bounds(*editor_, scale_);
    created_ = true;
    return true;
}

// Works in any state, since each step checks whether there is something to undo. The editor object
// survives, which lets set_parent open it again in another window.
void ClapGui::close_editor() {
    const clap_host* host = plugin_.host();
    // The host lets go of the timer and the fd before the editor closes, so that it does not go on
    // watching a descriptor whose window is gone.
    if (timer_id_ != kClapInvalidId && host_timer_) host_timer_->unregister_timer(host, timer_id_);
    if (fd_ >= 0 && host_fd_ && host_fd_->unregister_fd) host_fd_->unregister_fd(host, fd_);
    // With both ids reset, a second close unregisters nothing twice, and a late on_fd for the old
    // descriptor is dropped.
    timer_id_ = kClapInvalidId;
    fd_ = -1;
    if (editor_ && editor_->is_open()) editor_->close();
}

// scale_ and available_ are kept, so the next create starts from the last scale.
void ClapGui::destroy() {
    close_editor();
    editor_.reset();
    created_ = false;
}

// A scale out of bounds is clamped, and the size shrinks should it no longer fit at the new
// scale (the host asks get_size next).
bool ClapGui::set_scale(double scale) {
    const auto bounded = bridge::core::editor_scale_bounded(scale);
    if (!bounded) return refuse("gui.set_scale", "a scale that is not a number");
    // scale_ changes only after an existing editor has accepted the new value; on a refusal the
    // conversions go on with the old one. Without an editor the value just waits for create.
    if (editor_ && !editor_->set_scale(*bounded)) return false;
    scale_ = *bounded;
    if (editor_) bridge::core::editor_keep_in_bounds(*editor_, scale_);
    return true;
}

bool ClapGui::get_size(std::uint32_t* width, std::uint32_t* height) {
    if (!created_ || !width || !height) return refuse("gui.get_size", "no editor, or a null size");
    write_physical(bridge::core::editor_size_bounded(*editor_, scale_), width, height);
    return true;
}

// created_ implies that editor_ is set: create sets the flag last, and destroy clears both. The
// other methods rely on this when they test created_ alone.
bool ClapGui::can_resize() { return created_ && editor_->can_resize(); }

bool ClapGui::get_resize_hints(clap_gui_resize_hints* hints) {
    if (!created_ || !hints) return refuse("gui.get_resize_hints", "no editor, or null hints");
    // Width and height may change independently: no aspect ratio is kept, so the two zeros for it
    // carry no meaning.
    const bool resizable = editor_->can_resize();
    *hints = {resizable, resizable, false, 0, 0};
    return true;
}

bool ClapGui::adjust_size(std::uint32_t* width, std::uint32_t* height) {
    if (!created_ || !width || !height) return refuse("gui.adjust_size", "no editor, or a null size");
    // A fixed-size editor is an ordinary answer and not a call out of order, so it is not logged.
    if (!editor_->can_resize()) return false;
    // The size goes from physical to logical and back, so the host receives one the editor
    // accepts. logical takes its arguments by value, so writing to the same pointers afterwards
    // does no harm.
    write_physical(logical(*width, *height), width, height);
    return true;
}

bool ClapGui::set_size(std::uint32_t width, std::uint32_t height) {
    if (!created_) return refuse("gui.set_size", "no editor");
    // A size out of bounds still resizes, to the nearest one allowed, and is answered false: the
    // window is not the size asked for.
    const bool applied = editor_->set_size(logical(width, height));
    // The bounds test looks at the size the host asked for, not the adjusted one. A request inside
    // the bounds that the editor merely rounds is therefore still answered true once applied.
    return applied && bridge::core::editor_size_in_bounds(width, height, scale_, editor_->min_size());
}

bool ClapGui::set_parent(const clap_window* window) {
    if (!created_) return refuse("gui.set_parent", "no editor: create comes first");
    // The window is checked before close_editor runs, so a refused window leaves the present one
    // open. A failure after that point leaves the editor without a window, but still created, and
    // the host may call set_parent again.
    if (!window || !window->api || std::strcmp(window->api, window_api()) != 0)
        return refuse("gui.set_parent", "no window, or a window of another API");
    const std::uintptr_t parent = parent_handle(*window);
    if (parent == 0) return refuse("gui.set_parent", "a null parent window");
    // A second set_parent moves the editor: the old window goes, a new one opens.
    close_editor();
    if (!editor_->open(parent)) return refuse("gui.set_parent", "the editor window could not be opened");
    if (!kRunLoop) return true;
    const clap_host* host = plugin_.host();
    // create has already made sure that host_timer_ and its functions are there. On a refusal the
    // id is reset, whatever the host wrote to it, so that close_editor does not unregister a timer
    // that was never granted.
    if (!host_timer_->register_timer(host, bridge::core::kEditorFrameMs, &timer_id_)) {
        timer_id_ = kClapInvalidId;
        editor_->close();
        return refuse("gui.set_parent", "the host refused the editor's timer");
    }
    // The timer also drains the X connection, so the fd only makes input quicker.
    const int fd = editor_->fd();
    // fd_ is set only if the host accepted the descriptor, so close_editor unregisters just what
    // was registered. A refusal here does not fail the call.
    if (fd >= 0 && host_fd_ && host_fd_->register_fd && host_fd_->register_fd(host, fd, kClapPosixFdRead)) fd_ = fd;
    return true;
}

bool ClapGui::show() {
    if (!created_ || !editor_->is_open()) return refuse("gui.show", "no editor window: set_parent comes first");
    editor_->set_visible(true);
    return true;
}

bool ClapGui::hide() {
    if (!created_ || !editor_->is_open()) return refuse("gui.hide", "no editor window");
    editor_->set_visible(false);
    return true;
}

// A tick with another id, or one that arrives after the window closed, is ignored.
void ClapGui::on_timer(clap_id timer_id) {
    if (timer_id == timer_id_ && editor_ && editor_->is_open()) editor_->on_timer();
}

void ClapGui::on_fd(int fd, clap_posix_fd_flags) {
    // While nothing is registered fd_ is -1, and a call with fd -1 would match it; the test for
    // fd_ >= 0 stops that.
    if (fd == fd_ && fd_ >= 0 && editor_ && editor_->is_open()) editor_->on_fd();
}

// ---- C entry points ------------------------------------------------------------------------

namespace {

// Null when the plug-in pointer yields no ClapPlugin; the entry points then answer false or do
// nothing.
ClapGui* gui_of(const clap_plugin* plugin) {
    auto* self = ClapPlugin::from(plugin);
    return self ? &self->gui() : nullptr;
}

bool is_api_supported(const clap_plugin*, const char* api, bool is_floating) {
    return ClapGui::supports(api, is_floating);
}

bool get_preferred_api(const clap_plugin*, const char** api, bool* is_floating) {
    if (!api || !is_floating) return false;
    *api = ClapGui::window_api();
    *is_floating = false;
    return true;
}

bool create(const clap_plugin* plugin, const char* api, bool is_floating) {
    auto* gui = gui_of(plugin);
    // This is the pattern of the entry points below: a missing gui answers false before anything
    // is called, and the method runs inside guarded with false as the fallback, because an
    // exception must not cross the C interface.
    return gui && guarded("gui.create", false, [&] { return gui->create(api, is_floating); });
}

void destroy(const clap_plugin* plugin) {
    if (auto* gui = gui_of(plugin)) guarded_void("gui.destroy", [&] { gui->destroy(); });
}

bool set_scale(const clap_plugin* plugin, double scale) {
    auto* gui = gui_of(plugin);
    return gui && guarded("gui.set_scale", false, [&] { return gui->set_scale(scale); });
}

bool get_size(const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height) {
    auto* gui = gui_of(plugin);
    return gui && guarded("gui.get_size", false, [&] { return gui->get_size(width, height); });
}

bool can_resize(const clap_plugin* plugin) {
    auto* gui = gui_of(plugin);
    return gui && guarded("gui.can_resize", false, [&] { return gui->can_resize(); });
}

bool get_resize_hints(const clap_plugin* plugin, clap_gui_resize_hints* hints) {
    auto* gui = gui_of(plugin);
    return gui && guarded("gui.get_resize_hints", false, [&] { return gui->get_resize_hints(hints); });
}

bool adjust_size(const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height) {
    auto* gui = gui_of(plugin);
    return gui && guarded("gui.adjust_size", false, [&] { return gui->adjust_size(width, height); });
}

bool set_size(const clap_plugin* plugin, std::uint32_t width, std::uint32_t height) {
    auto* gui = gui_of(plugin);
    return gui && guarded("gui.set_size", false, [&] { return gui->set_size(width, height); });
}

bool set_parent(const clap_plugin* plugin, const clap_window* window) {
    auto* gui = gui_of(plugin);
    return gui && guarded("gui.set_parent", false, [&] { return gui->set_parent(window); });
}

// Floating windows are not offered.
bool set_transient(const clap_plugin*, const clap_window*) { return false; }
// CLAP suggests titles for floating windows only, so there is nothing to do with one.
void suggest_title(const clap_plugin*, const char*) {}

bool show(const clap_plugin* plugin) {
    auto* gui = gui_of(plugin);
    return gui && guarded("gui.show", false, [&] { return gui->show(); });
}

bool hide(const clap_plugin* plugin) {
    auto* gui = gui_of(plugin);
    return gui && guarded("gui.hide", false, [&] { return gui->hide(); });
}

void on_timer(const clap_plugin* plugin, clap_id timer_id) {
    if (auto* gui = gui_of(plugin)) guarded_void("timer-support.on_timer", [&] { gui->on_timer(timer_id); });
}

void on_fd(const clap_plugin* plugin, int fd, clap_posix_fd_flags flags) {
    if (auto* gui = gui_of(plugin)) guarded_void("posix-fd-support.on_fd", [&] { gui->on_fd(fd, flags); });
}

}  // namespace

// The entries are matched by position, in the order of CLAP's struct. Several share a signature,
// such as show and hide, or get_size and adjust_size, so the compiler would not notice two of them
// swapped.
const clap_plugin_gui kGuiExtension{is_api_supported, get_preferred_api, create,           destroy,     set_scale,
                                    get_size,         can_resize,        get_resize_hints, adjust_size, set_size,
                                    set_parent,       set_transient,     suggest_title,    show,        hide};
// Separate from the gui table: the host calls through these two once set_parent has registered the
// timer and the fd.
const clap_plugin_timer_support kTimerSupportExtension{on_timer};
const clap_plugin_posix_fd_support kPosixFdSupportExtension{on_fd};

}  // namespace quorle::clap
