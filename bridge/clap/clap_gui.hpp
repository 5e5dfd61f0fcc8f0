// The editor behind CLAP's gui extension: embedded windows only, of the platform's window API
// ("x11" on Linux, "win32" on Windows). On Linux, with the plug-in side of timer-support and
// posix-fd-support: while the editor is open, the host's run loop calls us every
// kEditorFrameMs and whenever the X connection is readable. On Windows the editor's window
// drives itself and the host's loop is not needed. Main thread only; calls out of order are
// refused and logged.
#pragma once

#include <memory>
#include <optional>

#include "bridge/clap/clap_abi.hpp"
#include "bridge/core/editor.hpp"

namespace quorle::clap {

class ClapPlugin;

class ClapGui {
public:
    explicit ClapGui(ClapPlugin& plugin) : plugin_(plugin) {}
    ~ClapGui();
    ClapGui(const ClapGui&) = delete;
    ClapGui& operator=(const ClapGui&) = delete;

    // Whether the plug-in has an editor: asked of the plug-in once, without making one (the
    // first editor may load the editor's libraries); false after an editor could not be made.
    bool available();

    bool create(const char* api, bool is_floating);
    void destroy();
    bool set_scale(double scale);
    // Sizes are physical pixels, as the X11 and Win32 window APIs have them.
    bool get_size(std::uint32_t* width, std::uint32_t* height);
    bool can_resize();
    bool get_resize_hints(clap_gui_resize_hints* hints);
    bool adjust_size(std::uint32_t* width, std::uint32_t* height);
    bool set_size(std::uint32_t width, std::uint32_t height);
    bool set_parent(const clap_window* window);
    bool show();
    bool hide();

    void on_timer(clap_id timer_id);
    void on_fd(int fd, clap_posix_fd_flags flags);

    // The window API this platform's editor embeds in.
    static const char* window_api();
    static bool supports(const char* api, bool is_floating);

private:
    void close_editor();
    // Logs why a call was refused; false.
    static bool refuse(const char* where, const char* why);
    // The host's physical size as a logical one the editor accepts, within the bounds
    // (editor_bounds.hpp).
    bridge::core::EditorSize logical(std::uint32_t width, std::uint32_t height) const;
    void write_physical(bridge::core::EditorSize logical_size, std::uint32_t* width, std::uint32_t* height) const;

    ClapPlugin& plugin_;
    std::optional<bool> available_;
    std::unique_ptr<bridge::core::Editor> editor_;
    bool created_ = false;
    double scale_ = 1.0;
    const clap_host_timer_support* host_timer_ = nullptr;
    const clap_host_posix_fd_support* host_fd_ = nullptr;
    clap_id timer_id_ = kClapInvalidId;
    int fd_ = -1;  // registered with the host
};

extern const clap_plugin_gui kGuiExtension;
extern const clap_plugin_timer_support kTimerSupportExtension;
extern const clap_plugin_posix_fd_support kPosixFdSupportExtension;

}  // namespace quorle::clap
