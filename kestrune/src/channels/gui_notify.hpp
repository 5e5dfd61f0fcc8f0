// The editor's refresh flags, swapped to false by the editor on each frame tick.
//   dirty: something the editor's view is built from changed (a parameter, a held key, a
//          modulation value): set by the audio thread after such a block and by the bridge and
//          the editor on parameter changes; the editor rebuilds its view.
//   live:  only the output scope, which its display reads as it draws, changed: the editor
//          repaints what moved and rebuilds nothing.
//   rotor: only the rotor phases changed, read likewise by the rotary views: the editor
//          repaints only when one of them is on screen.
#pragma once

#include <atomic>
#include <memory>

namespace kestrune::channels {

struct GuiNotify {
    std::atomic<bool> dirty{true};
    std::atomic<bool> live{false};
    std::atomic<bool> rotor{false};
};

using GuiNotifyHandle = std::shared_ptr<GuiNotify>;

inline void notify_gui(GuiNotify& flag) noexcept { flag.dirty.store(true, std::memory_order_relaxed); }
inline void notify_gui_live(GuiNotify& flag) noexcept { flag.live.store(true, std::memory_order_relaxed); }
inline void notify_gui_rotor(GuiNotify& flag) noexcept { flag.rotor.store(true, std::memory_order_relaxed); }
// True when the editor should rebuild its view.
inline bool take_gui_notify(GuiNotify& flag) noexcept { return flag.dirty.exchange(false, std::memory_order_relaxed); }
// True when the scope changed since the last take (the editor should repaint it).
inline bool take_gui_live(GuiNotify& flag) noexcept { return flag.live.exchange(false, std::memory_order_relaxed); }
// True when the rotors turned since the last take (a rotary view shown should repaint them).
inline bool take_gui_rotor(GuiNotify& flag) noexcept { return flag.rotor.exchange(false, std::memory_order_relaxed); }

}  // namespace kestrune::channels
