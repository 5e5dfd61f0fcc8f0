// The editor's refresh flags, swapped to false by the editor on each frame tick.
//   dirty: something the editor's view is built from changed (a parameter, a held key, a
//          modulation value): set by the audio thread after such a block and by the bridge and
//          the editor on parameter changes; the editor rebuilds its view.
//   live:  only data that displays read as they draw changed (the output scope, the rotor
//          phases): the editor repaints what moved and rebuilds nothing.
#pragma once

#include <atomic>
#include <memory>

namespace kestrune::channels {

struct GuiNotify {
    std::atomic<bool> dirty{true};
    std::atomic<bool> live{false};
};

using GuiNotifyHandle = std::shared_ptr<GuiNotify>;

inline void notify_gui(GuiNotify& flag) noexcept { flag.dirty.store(true, std::memory_order_relaxed); }
inline void notify_gui_live(GuiNotify& flag) noexcept { flag.live.store(true, std::memory_order_relaxed); }
// True when the editor should rebuild its view.
inline bool take_gui_notify(GuiNotify& flag) noexcept { return flag.dirty.exchange(false, std::memory_order_relaxed); }
// True when live data changed since the last take (the editor should repaint what shows it).
inline bool take_gui_live(GuiNotify& flag) noexcept { return flag.live.exchange(false, std::memory_order_relaxed); }

}  // namespace kestrune::channels
