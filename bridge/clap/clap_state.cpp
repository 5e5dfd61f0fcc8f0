// The state extension. The stream carries an 8-byte little-endian length, then that many bytes
// of the JSON document: the length lets a host that concatenates or pads streams hand back
// exactly what we wrote, and lets us refuse a damaged stream before parsing it.
#include <algorithm>
#include <cstring>
#include <string>

#include "bridge/clap/clap_plugin.hpp"
#include "bridge/core/saved_state.hpp"

namespace quorle::clap {

namespace {

// Hosts may accept fewer bytes than offered; keep writing until done or refused.
bool write_all(const clap_ostream* stream, const void* data, std::uint64_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const std::int64_t n = stream->write(stream, bytes, size);
        if (n <= 0 || static_cast<std::uint64_t>(n) > size) return false;
        bytes += n;
        size -= static_cast<std::uint64_t>(n);
    }
    return true;
}

// Hosts may return fewer bytes than asked; keep reading until done, end of stream or error.
bool read_all(const clap_istream* stream, void* data, std::uint64_t size) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        const std::int64_t n = stream->read(stream, bytes, size);
        if (n <= 0 || static_cast<std::uint64_t>(n) > size) return false;
        bytes += n;
        size -= static_cast<std::uint64_t>(n);
    }
    return true;
}

bool save(const clap_plugin* plugin, const clap_ostream* stream) {
    auto* self = ClapPlugin::from(plugin);
    if (!self || !stream || !stream->write) return false;
    return guarded("state.save", false, [&] {
        const std::string json = self->instance().save_state();
        std::uint8_t prefix[8];
        std::uint64_t length = json.size();
        for (auto& b : prefix) {
            b = static_cast<std::uint8_t>(length & 0xffu);
            length >>= 8;
        }
        if (!write_all(stream, prefix, sizeof(prefix)) || !write_all(stream, json.data(), json.size())) {
            log_error("state.save", "the host's stream refused the data");
            return false;
        }
        return true;
    });
}

bool load(const clap_plugin* plugin, const clap_istream* stream) {
    auto* self = ClapPlugin::from(plugin);
    if (!self || !stream || !stream->read) return false;
    return guarded("state.load", false, [&] {
        std::uint8_t prefix[8];
        if (!read_all(stream, prefix, sizeof(prefix))) {
            log_error("state.load", "stream ended before the length prefix");
            return false;
        }
        std::uint64_t length = 0;
        for (int i = 7; i >= 0; --i) length = (length << 8) | prefix[i];
        if (length > bridge::core::kMaxStateBytes) {
            log_error("state.load", "length prefix exceeds the state size limit");
            return false;
        }
        // Read in pieces so that a lying prefix costs no more memory than the data present.
        std::string json;
        constexpr std::uint64_t kChunk = 64 * 1024;
        while (json.size() < length) {
            const std::uint64_t want = std::min<std::uint64_t>(kChunk, length - json.size());
            const std::size_t at = json.size();
            json.resize(at + want);
            if (!read_all(stream, json.data() + at, want)) {
                log_error("state.load", "stream shorter than its length prefix");
                return false;
            }
        }
        if (!self->instance().load_state(json)) return false;  // the bridge logged why
        return true;
    });
}

}  // namespace

const clap_plugin_state kStateExtension{save, load};

}  // namespace quorle::clap
