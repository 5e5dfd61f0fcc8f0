#include "bridge/vst3/state_stream.hpp"

#include <array>

namespace bridge::vst3 {

using Steinberg::int32;
using Steinberg::kResultOk;

std::optional<std::string> read_stream(Steinberg::IBStream& stream, std::size_t max_bytes) {
    std::string out;
    std::array<char, 64 * 1024> chunk;
    for (;;) {
        int32 got = 0;
        const auto r = stream.read(chunk.data(), static_cast<int32>(chunk.size()), &got);
        if (got < 0 || got > static_cast<int32>(chunk.size())) return std::nullopt;
        if (got > 0) {
            if (out.size() + static_cast<std::size_t>(got) > max_bytes) return std::nullopt;
            out.append(chunk.data(), static_cast<std::size_t>(got));
        }
        // Some streams answer kResultFalse at the end, others kResultOk with nothing read.
        if (r != kResultOk || got == 0) break;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

bool write_stream(Steinberg::IBStream& stream, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto want = static_cast<int32>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        int32 wrote = 0;
        const auto r = stream.write(const_cast<char*>(bytes.data() + done), want, &wrote);
        if (r != kResultOk || wrote <= 0 || wrote > want) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace bridge::vst3
