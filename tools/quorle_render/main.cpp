// quorle-render: a small command-line CLAP host. Loads the built plug-in through its entry
// point, recalls a factory preset, plays notes given on the command line or a Standard MIDI
// File, and writes the output as a WAV file.
//
//   quorle-render --plugin build/Quorle.clap --preset Jazz --notes 48,60,64,67 --seconds 4 --out jazz.wav
//   quorle-render --plugin build/Quorle.clap --preset "Full Organ" --midi song.mid --out song.wav
#include <dlfcn.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bridge/clap/clap_abi.hpp"
#include "tools/quorle_render/preset_state.hpp"
#include "tools/quorle_render/smf_reader.hpp"

namespace abi = quorle::clap;

namespace {

// The defaults here are repeated in the text of usage(), so a change to one needs a change to the
// other.
struct Options {
    std::string plugin = "build/Quorle.clap";
    std::string preset = "Init";
    std::string out = "quorle.wav";
    std::string midi;
    std::vector<int> notes;
    double seconds = 4.0;
    double hold = -1.0;  // default: default_hold(seconds)
    double rate = 48000.0;
    std::uint32_t block = 256;
    float velocity = 0.8f;
};

// The release tail the default hold leaves: a second, or a quarter of a shorter render.
constexpr double kReleaseTailS = 1.0;
constexpr double kReleaseTailShare = 0.25;

// How long --notes are held when --hold is not given: the whole render less its release tail,
// so that a render of any length has sound in it (4 s: held 3 s; 1 s: held 0.75 s).
double default_hold(double seconds) { return seconds - std::min(kReleaseTailS, seconds * kReleaseTailShare); }

// Peak below -40 dBFS: the output counts as (nearly) silent. The quietest factory sound with one
// note held peaks near -18 dBFS; notes released at once leave only the key click, near -60 dBFS.
constexpr float kSilentPeak = 0.01f;

// Goes to stderr for a wrong command line; --help passes stdout, so that asked-for help can be
// piped.
void usage(std::FILE* to = stderr) {
    std::fprintf(
        to,
        "usage: quorle-render [--plugin PATH] [--preset NAME] (--notes N,N,... | --midi FILE.mid)\n"
        "                     [--seconds S] [--hold S] [--rate HZ] [--block FRAMES] [--velocity V] [--out FILE.wav]\n"
        "       quorle-render --list-presets\n"
        "defaults: build/Quorle.clap, preset Init, 4 seconds, 48000 Hz, blocks of 256 frames, velocity 0.8,\n"
        "quorle.wav; --notes are held for the length less a release tail of 1 s (a quarter of a render\n"
        "shorter than 4 s); a MIDI file plays to its end and 2 s beyond\n");
}

// Accepts whole numbers only, so "60x" fails on the leftover character. On failure, notes may
// already hold the numbers read before the bad one.
bool parse_notes(const std::string& text, std::vector<int>& notes) {
    std::size_t pos = 0;
    // The test is <= so that a trailing comma is seen: after "48," pos equals the size, the last
    // item is empty and the list is refused.
    while (pos <= text.size()) {
        const std::size_t comma = text.find(',', pos);
        const std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        char* end = nullptr;
        const long n = std::strtol(item.c_str(), &end, 10);
        if (item.empty() || *end != '\0' || n < 0 || n > 127) return false;
        notes.push_back(static_cast<int>(n));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return !notes.empty();
}

// The host side: this renderer needs no host extension.
const void* host_get_extension(const abi::clap_host*, const char*) { return nullptr; }
// Fills all three request slots of the host struct and does nothing, as main takes the plug-in
// through one fixed sequence of calls.
void host_request(const abi::clap_host*) {}

// The events of one block behind CLAP's C callbacks, which find the list through ctx. Each event
// is kept as raw bytes, so types of different sizes can share the list. The pointers from get()
// lead into storage, so the list must stay alive and unchanged while the plug-in processes the
// block.
struct EventList {
    std::vector<std::vector<std::uint8_t>> storage;
    static std::uint32_t size(const abi::clap_input_events* l) {
        return static_cast<std::uint32_t>(static_cast<EventList*>(l->ctx)->storage.size());
    }
    static const abi::clap_event_header* get(const abi::clap_input_events* l, std::uint32_t i) {
        return reinterpret_cast<const abi::clap_event_header*>(static_cast<EventList*>(l->ctx)->storage[i].data());
    }
    template <typename E>
    void add(const E& e) {
        // E must be a plain C struct that starts with its event header, because the plug-in reads
        // these bytes back through a header pointer.
        std::vector<std::uint8_t> bytes(sizeof(E));
        std::memcpy(bytes.data(), &e, sizeof(E));
        storage.push_back(std::move(bytes));
    }
};

// Answering true tells the plug-in that its event was taken, though nothing is kept.
bool discard_output(const abi::clap_output_events*, const abi::clap_event_header*) { return true; }

// Feeds a string to the plug-in through CLAP's stream callback. The string is borrowed and must
// outlive the reader.
struct ByteReader {
    const std::string* data;
    std::size_t pos = 0;
    static std::int64_t read(const abi::clap_istream* s, void* buffer, std::uint64_t size) {
        auto* r = static_cast<ByteReader*>(s->ctx);
        // Hands over what is left when less remains than was asked for. At the end this is 0,
        // which CLAP reads as end of stream.
        const std::size_t n = std::min<std::uint64_t>(size, r->data->size() - r->pos);
        std::memcpy(buffer, r->data->data() + r->pos, n);
        r->pos += n;
        return static_cast<std::int64_t>(n);
    }
};

}  // namespace

// Returns 2 for a mistake in the command line, an unknown preset included, and 1 when loading,
// rendering or writing fails.
int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read the value as an
        // option. If there is none, the program ends here with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--plugin")
            o.plugin = value();
        else if (a == "--preset")
            o.preset = value();
        else if (a == "--out")
            o.out = value();
        else if (a == "--midi")
            o.midi = value();
        else if (a == "--notes") {
            if (!parse_notes(value(), o.notes)) {
                std::fprintf(stderr, "quorle-render: --notes takes MIDI note numbers 0..127 separated by commas\n");
                return 2;
            }
        } else if (a == "--seconds")
            o.seconds = std::atof(value().c_str());
        else if (a == "--hold")
            o.hold = std::atof(value().c_str());
        else if (a == "--rate")
            o.rate = std::atof(value().c_str());
        else if (a == "--block")
            o.block = static_cast<std::uint32_t>(std::atoi(value().c_str()));
        else if (a == "--velocity")
            o.velocity = static_cast<float>(std::atof(value().c_str()));
        else if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--list-presets") {
            // Acts as soon as it is met, so later arguments are not looked at.
            for (const auto& name : quorle::tools::factory_preset_names()) std::printf("%s\n", name.c_str());
            return 0;
        } else {
            usage();
            return 2;
        }
    }
    // The first test is true when both or neither of --notes and --midi are given; exactly one is
    // needed. The negated comparisons also refuse NaN, and text that atof reads as 0 fails them
    // too. A negative block size wraps to a huge unsigned number and fails the upper limit.
    if (o.notes.empty() == o.midi.empty() || !(o.seconds > 0.0) || !(o.rate >= 8000.0) || o.block == 0 ||
        o.block > 8192) {
        usage();
        return 2;
    }

    // Events in seconds.
    std::vector<quorle::tools::TimedMidi> events;
    if (!o.midi.empty()) {
        std::ifstream f(o.midi, std::ios::binary);
        // The extra parentheses around the first argument keep this from being parsed as a
        // function declaration. The iterators read the buffer directly and leave the stream's
        // state alone, so the !f below still tells whether the file could be opened.
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        auto smf = quorle::tools::read_smf(bytes);
        if (!f || !smf.error.empty()) {
            std::fprintf(stderr, "quorle-render: %s: %s\n", o.midi.c_str(),
                         smf.error.empty() ? "cannot read" : smf.error.c_str());
            return 1;
        }
        events = std::move(smf.events);
        // The last event stands for the end of the piece, so the events must be in time order.
        // With the last one at 10 s, a default of 4 s becomes 12 s; a longer --seconds is kept.
        if (!events.empty()) o.seconds = std::max(o.seconds, events.back().seconds + 2.0);
    } else {
        const double hold = o.hold >= 0.0 ? o.hold : default_hold(o.seconds);
        // 0.8 gives 101.6, rounded to 102. The lower limit is 1 because MIDI treats a note-on with
        // velocity 0 as a note-off.
        const auto vel = static_cast<std::uint8_t>(std::clamp(std::lround(o.velocity * 127.0f), 1L, 127L));
        // All note-ons come before all note-offs, so the list stays in time order, and with --hold
        // 0 each note still starts before it ends.
        for (int n : o.notes) events.push_back({0.0, {0x90, static_cast<std::uint8_t>(n), vel}});
        for (int n : o.notes) events.push_back({hold, {0x80, static_cast<std::uint8_t>(n), 0}});
    }

    // Looked up before the plug-in is loaded, so a mistyped name fails early.
    const auto state = quorle::tools::preset_state(o.preset);
    if (!state) {
        std::fprintf(stderr, "quorle-render: unknown preset \"%s\" (see --list-presets)\n", o.preset.c_str());
        return 2;
    }

    // RTLD_NOW resolves the symbols at once, so a missing one is reported here and not in the
    // middle of a render. RTLD_LOCAL keeps the plug-in's symbols out of later lookups.
    void* lib = dlopen(o.plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "quorle-render: cannot load %s: %s\n", o.plugin.c_str(), dlerror());
        return 1;
    }
    const auto* entry = static_cast<const abi::clap_plugin_entry*>(dlsym(lib, "clap_entry"));
    // CLAP requires the entry's init to succeed before a factory is asked for.
    if (!entry || !entry->init(o.plugin.c_str())) {
        std::fprintf(stderr, "quorle-render: %s has no usable clap_entry\n", o.plugin.c_str());
        return 1;
    }
    const auto* factory = static_cast<const abi::clap_plugin_factory*>(entry->get_factory(abi::kClapPluginFactoryId));
    // The plug-in keeps a pointer to this struct, so it must live until destroy() below.
    const abi::clap_host host{abi::kClapVersion,  nullptr,      "quorle-render", "Brenholt",  "", "0.1.0",
                              host_get_extension, host_request, host_request,    host_request};
    const abi::clap_plugin* plugin = factory ? factory->create_plugin(factory, &host, "com.brenholt.quorle") : nullptr;
    if (!plugin || !plugin->init(plugin)) {
        std::fprintf(stderr, "quorle-render: cannot create the plug-in\n");
        return 1;
    }
    const auto* state_ext =
        static_cast<const abi::clap_plugin_state*>(plugin->get_extension(plugin, abi::kClapExtState));
    // CLAP state: an 8-byte little-endian length, then the JSON.
    std::string blob(8, '\0');
    // Writes the lowest byte first: a length of 300 becomes 2C 01 and six zero bytes. Shifting
    // makes the result independent of the machine's byte order.
    for (int b = 0; b < 8; ++b)
        blob[static_cast<std::size_t>(b)] = static_cast<char>((state->size() >> (8 * b)) & 0xFF);
    blob += *state;
    ByteReader reader{&blob};
    const abi::clap_istream stream{&reader, &ByteReader::read};
    if (!state_ext || !state_ext->load(plugin, &stream)) {
        std::fprintf(stderr, "quorle-render: the plug-in refused the preset state\n");
        return 1;
    }
    // The preset is loaded while the plug-in is still inactive. The frame range starts at 1
    // because the last block can be shorter than the others.
    if (!plugin->activate(plugin, o.rate, 1, o.block) || !plugin->start_processing(plugin)) {
        std::fprintf(stderr, "quorle-render: cannot activate the plug-in\n");
        return 1;
    }

    // 4 s at 48000 Hz is 192000 frames, or 750 blocks of 256. Rounding up gives even the shortest
    // render one frame.
    const auto total = static_cast<std::uint64_t>(std::ceil(o.seconds * o.rate));
    std::vector<float> left(o.block), right(o.block), interleaved;
    interleaved.reserve(total * 2);
    // These pointers are used for every block, so left and right must not be resized after this.
    float* channels[2] = {left.data(), right.data()};
    abi::clap_audio_buffer out{channels, nullptr, 2, 0, 0};
    // One transport serves all blocks: a steady 120 BPM in 4/4.
    abi::clap_event_transport transport{};
    transport.header = {sizeof(transport), 0, abi::kClapCoreEventSpaceId, abi::kClapEventTransport, 0};
    transport.flags = 1u;  // tempo is valid
    transport.tempo = 120.0;
    transport.tsig_num = 4;
    transport.tsig_denom = 4;
    const abi::clap_output_events out_events{nullptr, discard_output};
    std::size_t next = 0;
    bool finite = true;
    float peak = 0.0f;
    // Each pass collects the events that fall in the block, lets the plug-in fill left and right,
    // then appends them to the interleaved output.
    for (std::uint64_t start = 0; start < total; start += o.block) {
        const auto frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(o.block, total - start));
        EventList list;
        // Stops at the first event beyond the block and leaves it for a later pass. Events at or
        // after the end of the render are not sent, so a --hold as long as the render leaves the
        // notes sounding to the end.
        while (next < events.size() &&
               static_cast<std::uint64_t>(std::llround(events[next].seconds * o.rate)) < start + frames) {
            // The offset counts from the start of the block: a note-off at 3 s is frame 144000,
            // which is 128 in the block starting at 143872. An event earlier than the block gets
            // 0.
            const auto at = std::max<std::int64_t>(
                0, std::llround(events[next].seconds * o.rate) - static_cast<std::int64_t>(start));
            abi::clap_event_midi m{};
            m.header = {sizeof(m), static_cast<std::uint32_t>(at), abi::kClapCoreEventSpaceId, abi::kClapEventMidi, 0};
            std::memcpy(m.data, events[next].bytes.data(), 3);
            list.add(m);
            ++next;
        }
        const abi::clap_input_events in{&list, &EventList::size, &EventList::get};
        // No audio input and one stereo output; the frame count of the last block can be below the
        // block size.
        abi::clap_process p{
            static_cast<std::int64_t>(start), frames, &transport, nullptr, &out, 0, 1, &in, &out_events};
        if (plugin->process(plugin, &p) == abi::kClapProcessError) {
            std::fprintf(stderr, "quorle-render: process failed\n");
            return 1;
        }
        for (std::uint32_t i = 0; i < frames; ++i) {
            finite = finite && std::isfinite(left[i]) && std::isfinite(right[i]);
            // A NaN sample does not win this comparison, so peak stays a number; the finite flag
            // is what records it.
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
            interleaved.push_back(left[i]);
            interleaved.push_back(right[i]);
        }
    }
    // Undoes the setup in reverse order, as CLAP asks. The audio is already in interleaved, so the
    // file can be written afterwards.
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
    entry->deinit();

    SF_INFO info{};
    info.samplerate = static_cast<int>(o.rate);
    info.channels = 2;
    // Float samples keep peaks above 1.0 as they are, where an integer format would have to clip
    // them.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(o.out.c_str(), SFM_WRITE, &info);
    // The write is counted in frames, so the sample count is halved. A short write is treated as a
    // failure too.
    if (!f || sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / 2)) !=
                  static_cast<sf_count_t>(interleaved.size() / 2)) {
        // f may be null here; libsndfile then reports why the last open failed.
        std::fprintf(stderr, "quorle-render: cannot write %s: %s\n", o.out.c_str(), sf_strerror(f));
        if (f) sf_close(f);
        return 1;
    }
    sf_close(f);
    std::printf("%s: %.2f s at %.0f Hz, preset \"%s\", peak %.3f\n", o.out.c_str(), o.seconds, o.rate, o.preset.c_str(),
                peak);
    // The file is already written and stays for inspection; only the exit status marks the run as
    // failed.
    if (!finite) {
        std::fprintf(stderr, "quorle-render: the output held non-finite samples\n");
        return 1;
    }
    // Written as asked, but said: a silent file is rarely what was meant.
    if (!(peak >= kSilentPeak)) {
        // The logarithm is taken only of a peak above 0, as it has no finite value at 0. A peak of
        // 0.001 is reported as -60 dBFS. This is only a warning, so the status stays 0.
        const std::string level =
            peak > 0.0f ? "nearly silent (peak " + std::to_string(std::lround(20.0 * std::log10(peak))) + " dBFS)"
                        : "silent";
        std::fprintf(stderr, "quorle-render: warning: %s is %s: check --hold, --notes or --midi, and the preset\n",
                     o.out.c_str(), level.c_str());
    }
    return 0;
}
