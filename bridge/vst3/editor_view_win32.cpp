#include "bridge/vst3/editor_view.hpp"

namespace bridge::vst3 {

Steinberg::IPlugView* create_editor_view(std::unique_ptr<bridge::core::Editor> /*editor*/,
                                         Steinberg::FUnknown* /*owner*/) {
    return nullptr;
}

}  // namespace bridge::vst3
