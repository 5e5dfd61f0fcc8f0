// Reading and writing the saved state through a host's IBStream. Hosts hand out streams that
// return fewer bytes than asked, so both directions loop until done.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "pluginterfaces/base/ibstream.h"

namespace bridge::vst3 {

// Everything from the current position to the end; none when the stream fails, is empty or
// holds more than `max_bytes`.
std::optional<std::string> read_stream(Steinberg::IBStream& stream, std::size_t max_bytes);

bool write_stream(Steinberg::IBStream& stream, std::string_view bytes);

}  // namespace bridge::vst3
