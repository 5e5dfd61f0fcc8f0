// Parameter changes from a block's events, held until the next part of the block is rendered.
// Nothing reads a parameter between two parts, so of the changes made in between only each
// parameter's last value and last modulation offset count: a dense run of automation events
// costs one store each, and each parameter's value is converted (plain of normalized) once per
// part however many events it had.
//
// Audio thread (or the main thread while the plug-in is inactive). Sized once; nothing allocates
// after construction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bridge::core {

class StagedParams {
public:
    explicit StagedParams(std::size_t count);

    // Inline: one per automation event.
    void value(std::size_t index, float normalized) noexcept {
        if (Slot* s = slot(index)) {
            s->value = normalized;
            s->has_value = true;
        }
    }
    void modulation(std::size_t index, float offset) noexcept {
        if (Slot* s = slot(index)) {
            s->offset = offset;
            s->has_offset = true;
        }
    }
    bool empty() const noexcept { return listed_.empty(); }
    // Hands over every staged change (values with `value(index, normalized)`, offsets with
    // `modulation(index, offset)`, each parameter's value before its offset) and empties.
    template <typename V, typename M>
    void drain(V&& value, M&& modulation) noexcept {
        for (const std::uint32_t index : listed_) {
            Slot& s = slots_[index];
            if (s.has_value) value(static_cast<std::size_t>(index), s.value);
            if (s.has_offset) modulation(static_cast<std::size_t>(index), s.offset);
            s = Slot{};
        }
        listed_.clear();
    }

private:
    struct Slot {
        float value = 0.0f;
        float offset = 0.0f;
        bool has_value = false;
        bool has_offset = false;
        bool listed = false;
    };
    Slot* slot(std::size_t index) noexcept {
        if (index >= slots_.size()) return nullptr;
        Slot& s = slots_[index];
        if (!s.listed) {
            s.listed = true;
            listed_.push_back(static_cast<std::uint32_t>(index));  // within the reserved capacity
        }
        return &s;
    }

    std::vector<Slot> slots_;
    std::vector<std::uint32_t> listed_;  // the parameters with a change, capacity for all
};

}  // namespace bridge::core
