/*
 * Answers with constants: no library is pinned and exit is never reported.
 */
#include "bridge/core/module_lifetime.hpp"

namespace bridge::core {

void keep_module_loaded() noexcept {}

bool process_is_exiting() noexcept { return false; }

}  // namespace bridge::core
