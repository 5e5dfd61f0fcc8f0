// How long a window test waits for an outcome (a pixel, a parameter the host sees, an event)
// before it fails. Far beyond a frame even under Wine on a loaded two-core machine; a passing
// test never waits for it, since every wait ends as soon as its outcome is there.
#pragma once

namespace quorle::test {

inline constexpr int kOutcomeDeadlineMs = 20000;

}  // namespace quorle::test
