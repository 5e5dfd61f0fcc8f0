// A fixed-length array of float cells shared between the audio thread (the one writer) and
// the editor. Cells are independent relaxed atomics: a reader may see any mix of old and new
// values, and no ordering between cells is relied on.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <span>

namespace kestrune::osc_buffer {

class DataChannel {
public:
    // `size` cells, all 0.0.
    explicit DataChannel(std::size_t size) : size_(size), cells_(new std::atomic<float>[size]) {
        for (std::size_t i = 0; i < size_; ++i) cells_[i].store(0.0f, std::memory_order_relaxed);
    }
    DataChannel(const DataChannel&) = delete;
    DataChannel& operator=(const DataChannel&) = delete;

    std::size_t size() const noexcept { return size_; }
    // Out-of-range indices are ignored on write and read as 0.
    void write(std::size_t i, float v) noexcept {
        if (i < size_) cells_[i].store(v, std::memory_order_relaxed);
    }
    float read(std::size_t i) const noexcept { return i < size_ ? cells_[i].load(std::memory_order_relaxed) : 0.0f; }

private:
    std::size_t size_;
    std::unique_ptr<std::atomic<float>[]> cells_;
};

using DataChannelHandle = std::shared_ptr<DataChannel>;

inline DataChannelHandle data_channel_new(std::size_t size) { return std::make_shared<DataChannel>(size); }

// Audio thread, block end: cell i takes values[i] while there are values, 0 after that.
inline void data_channel_publish(DataChannel& channel, std::span<const float> values) noexcept {
    for (std::size_t i = 0; i < channel.size(); ++i) channel.write(i, i < values.size() ? values[i] : 0.0f);
}

inline float read_channel_value(const DataChannel& channel, std::size_t index) noexcept { return channel.read(index); }

}  // namespace kestrune::osc_buffer
