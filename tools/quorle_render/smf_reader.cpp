/*
 * Parses the file in two passes. The first walks the tracks, each through its own bounded Cursor,
 * and gathers channel messages with absolute ticks plus one tempo map shared by all tracks. The
 * second sorts the messages by tick and turns ticks into seconds while stepping through the tempo
 * map. Any error returns at once with no events, so a caller never gets a partial song.
 */
#include "tools/quorle_render/smf_reader.hpp"

#include <algorithm>
#include <map>

namespace quorle::tools {

namespace {

constexpr std::uint32_t kDefaultUsPerQuarter = 500000;  // 120 BPM

struct Cursor {
    const std::vector<std::uint8_t>& d;
    std::size_t pos;
    std::size_t end;
    // Once false it stays false, and failed reads yield zeros, so callers may do several reads and
    // check once.
    bool ok = true;

    std::uint8_t byte() {
        if (pos >= end) {
            ok = false;
            return 0;
        }
        return d[pos++];
    }
    std::uint32_t be(int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | byte();
        return v;
    }
    // Seven bits per byte, high bit meaning more follows: 0x81 0x48 gives (1 << 7) | 0x48 = 200. A
    // fourth byte that still has the high bit set is an error.
    std::uint32_t varlen() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t b = byte();
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) return v;
        }
        ok = false;
        return v;
    }
    void skip(std::uint32_t n) {
        // Comparing with the remaining length, not pos + n, cannot overflow; it relies on pos
        // never passing end.
        if (n > end - pos) {
            ok = false;
            pos = end;
        } else {
            pos += n;
        }
    }
};

struct TickEvent {
    std::uint64_t tick;
    std::size_t order;
    std::array<std::uint8_t, 3> bytes;
};

}  // namespace

SmfResult read_smf(const std::vector<std::uint8_t>& data) {
    SmfResult out;
    Cursor c{data, 0, data.size()};
    if (c.be(4) != 0x4D546864u || c.be(4) != 6) return {{}, "not a Standard MIDI File"};
    const std::uint32_t format = c.be(2);
    const std::uint32_t tracks = c.be(2);
    const std::uint32_t division = c.be(2);
    if (!c.ok || format > 1) return {{}, "unsupported MIDI file format"};
    // Zero must be refused here because the division is a divisor below.
    if (division == 0 || (division & 0x8000u)) return {{}, "SMPTE time division is not supported"};

    std::vector<TickEvent> events;
    std::map<std::uint64_t, std::uint32_t> tempo;  // tick -> microseconds per quarter note
    std::size_t order = 0;
    for (std::uint32_t t = 0; t < tracks; ++t) {
        if (c.be(4) != 0x4D54726Bu) return {{}, "missing track chunk"};
        const std::uint32_t length = c.be(4);
        if (!c.ok || length > data.size() - c.pos) return {{}, "track chunk runs past the end of the file"};
        Cursor tr{data, c.pos, c.pos + length};
        // The outer cursor moves by the declared length, so the next track is found even if this
        // one stops early at its end marker.
        c.skip(length);
        std::uint64_t tick = 0;
        std::uint8_t running = 0;
        while (tr.ok && tr.pos < tr.end) {
            tick += tr.varlen();
            std::uint8_t status = tr.byte();
            if (status == 0xFF) {
                const std::uint8_t type = tr.byte();
                const std::uint32_t len = tr.varlen();
                if (type == 0x51 && len == 3) {
                    // Keyed by absolute tick because a tempo in one track governs all of them; a
                    // later entry at the same tick replaces the earlier one.
                    tempo[tick] = tr.be(3);
                } else {
                    tr.skip(len);
                }
                if (type == 0x2F) break;
                continue;
            }
            if (status == 0xF0 || status == 0xF7) {
                tr.skip(tr.varlen());
                continue;
            }
            std::uint8_t d1;
            // A byte below 0x80 is already the first data byte: after 90 3C 40, the bytes 3E 40
            // following a delta time mean 90 3E 40.
            if (status < 0x80) {  // running status
                if (!running) return {{}, "running status without a status byte"};
                d1 = status;
                status = running;
            } else {
                running = status;
                d1 = tr.byte();
            }
            const std::uint8_t kind = status & 0xF0;
            // Program change and channel pressure carry one data byte; reading a second would
            // swallow the next delta time.
            const std::uint8_t d2 = (kind == 0xC0 || kind == 0xD0) ? 0 : tr.byte();
            events.push_back(
                {tick, order++, {status, static_cast<std::uint8_t>(d1 & 0x7F), static_cast<std::uint8_t>(d2 & 0x7F)}});
        }
        if (!tr.ok) return {{}, "truncated track"};
    }
    // Stability keeps messages on the same tick in track order, then file order, so a note-off
    // written before a note-on stays before it.
    std::stable_sort(events.begin(), events.end(),
                     [](const TickEvent& a, const TickEvent& b) { return a.tick < b.tick; });
    // Ticks to seconds through the tempo map.
    std::uint64_t last_tick = 0;
    double seconds = 0.0;
    std::uint32_t us_per_quarter = kDefaultUsPerQuarter;
    auto next_tempo = tempo.begin();
    for (const auto& e : events) {
        // Time and tick advance only at tempo changes. With division 480, the default tempo and a
        // change to 250000 at tick 480, an event at tick 960 gets 0.5 + 0.25 = 0.75 s.
        while (next_tempo != tempo.end() && next_tempo->first <= e.tick) {
            seconds += static_cast<double>(next_tempo->first - last_tick) * us_per_quarter / 1e6 / division;
            last_tick = next_tempo->first;
            us_per_quarter = next_tempo->second;
            ++next_tempo;
        }
        out.events.push_back(
            {seconds + static_cast<double>(e.tick - last_tick) * us_per_quarter / 1e6 / division, e.bytes});
    }
    return out;
}

}  // namespace quorle::tools
