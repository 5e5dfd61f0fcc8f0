// The editor object the host bridge drives: opens the editor program in a child window of the
// host's window (the toolkit's ChildWindow) and drives it from the host's run loop. One window
// at a time; every opening builds a new program state, every close drops it. Host's GUI thread
// only; nothing here starts a thread.
//
// The services the program and its widgets use are small objects of their own, each handed to
// whoever needs it: the host's gesture channel (which also raises the refresh flag), the end of
// an edit whose widget state was dropped (offered among the window's services), the clipboard.
#pragma once

#include <memory>

#include "bridge/core/editor.hpp"
#include "src/editor/editor_entry.hpp"
#include "src/editor/editor_program.hpp"

namespace quorle::editor {

inline constexpr bridge::core::EditorSize kMinEditorSize{900, 580};

class QuorleEditor final : public bridge::core::Editor {
public:
    QuorleEditor(EditorInit init, bridge::core::GuiContext& gui);
    ~QuorleEditor() override;

    // ---- bridge::core::Editor ----
    bridge::core::EditorSize size() const override;
    bridge::core::EditorSize min_size() const override { return kMinEditorSize; }
    bool can_resize() const override { return true; }
    bridge::core::EditorSize adjust_size(bridge::core::EditorSize proposed) const override;
    bool set_size(bridge::core::EditorSize size) override;
    bool set_scale(double scale) override;
    bool open(std::uintptr_t parent_window) override;
    void close() override;
    bool is_open() const override { return session_ != nullptr; }
    void set_visible(bool visible) override;
    void on_timer() override;
    int fd() const override;
    void on_fd() override;

    // The running program's state; none while closed (for tests and diagnostics).
    const QuorleGui* program() const;

private:
    // The window, the program in it and the services they use: alive while the editor is open.
    struct Session;

    EditorInit init_;
    bridge::core::GuiContext& gui_;
    double scale_ = 1.0;
    std::unique_ptr<Session> session_;
};

}  // namespace quorle::editor
