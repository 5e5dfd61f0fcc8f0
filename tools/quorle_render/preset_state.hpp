// A factory preset as the saved state that recalls it: the renderer loads this into the
// plug-in through the host's state interface, exactly as a host restoring a project would.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorle::tools {

// By display name, id or index, in any case; none for an unknown preset.
std::optional<std::string> preset_state(const std::string& name);
std::vector<std::string> factory_preset_names();

}  // namespace quorle::tools
