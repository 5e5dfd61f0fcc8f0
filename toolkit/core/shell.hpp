#pragma once
// What a widget's update can do: publish messages, capture the event, ask for a redraw or a new
// layout, and reach the clipboard.
#include <vector>

#include "toolkit/core/event.hpp"

namespace quorle::toolkit {

class Platform;

template <class M>
class Shell {
public:
    explicit Shell(std::vector<M>& messages, Platform* platform = nullptr)
        : messages_(&messages), platform_(platform) {}

    void publish(M message) { messages_->push_back(std::move(message)); }
    void capture_event() { captured_ = true; }
    bool is_event_captured() const { return captured_; }
    Status event_status() const { return captured_ ? Status::Captured : Status::Ignored; }
    void request_redraw() { redraw_ = true; }
    bool redraw_requested() const { return redraw_; }
    void invalidate_layout() { relayout_ = true; }
    bool layout_invalidated() const { return relayout_; }
    // The platform, for the clipboard; null when the view runs without one.
    Platform* platform() const { return platform_; }

    // Takes the flags of a nested shell (used by message mapping).
    template <class N>
    void merge_flags(const Shell<N>& inner) {
        captured_ = captured_ || inner.is_event_captured();
        redraw_ = redraw_ || inner.redraw_requested();
        relayout_ = relayout_ || inner.layout_invalidated();
    }
    void set_captured(bool c) { captured_ = c; }

private:
    std::vector<M>* messages_;
    Platform* platform_;
    bool captured_ = false;
    bool redraw_ = false;
    bool relayout_ = false;
};

}  // namespace quorle::toolkit
