// The editor's refresh flag: set by the audio thread after a block that changed what the editor
// shows and by the bridge and the editor on parameter changes; swapped to false by the editor on
// each frame tick.
#pragma once

#include <atomic>
#include <memory>

namespace kestrune::channels {

struct GuiNotify {
    std::atomic<bool> dirty{true};
};

using GuiNotifyHandle = std::shared_ptr<GuiNotify>;

inline void notify_gui(GuiNotify& flag) noexcept { flag.dirty.store(true, std::memory_order_relaxed); }
// True when the editor should refresh.
inline bool take_gui_notify(GuiNotify& flag) noexcept { return flag.dirty.exchange(false, std::memory_order_relaxed); }

}  // namespace kestrune::channels
