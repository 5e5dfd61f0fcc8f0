#include "bridge/core/staged_params.hpp"

namespace bridge::core {

StagedParams::StagedParams(std::size_t count) : slots_(count) { listed_.reserve(count); }

StagedParams::Slot* StagedParams::slot(std::size_t index) noexcept {
    if (index >= slots_.size()) return nullptr;
    Slot& s = slots_[index];
    if (!s.listed) {
        s.listed = true;
        listed_.push_back(static_cast<std::uint32_t>(index));  // within the reserved capacity
    }
    return &s;
}

void StagedParams::value(std::size_t index, float normalized) noexcept {
    if (Slot* s = slot(index)) {
        s->value = normalized;
        s->has_value = true;
    }
}

void StagedParams::modulation(std::size_t index, float offset) noexcept {
    if (Slot* s = slot(index)) {
        s->offset = offset;
        s->has_offset = true;
    }
}

}  // namespace bridge::core
