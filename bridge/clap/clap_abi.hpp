// Our own declarations of the parts of the CLAP 1.2.2 binary interface that Quorle and its test
// host use, written from the published standard. Layouts, constants and id strings must match
// the standard exactly: hosts and plug-ins built against other declarations exchange these
// structs by pointer. Names carry a `clap_` prefix inside our namespace so the code reads like
// the standard's prose.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorle::clap {

extern "C" {

// ---- basics --------------------------------------------------------------------------------

struct clap_version {
    // Takes 12 bytes, so on a 64-bit target the structs that begin with a version have 4 bytes of
    // padding before their first pointer.
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t revision;
};
inline constexpr clap_version kClapVersion{1, 2, 2};

using clap_id = std::uint32_t;
// Marks an absent reference, such as a port with no in-place partner or an empty remote-control
// slot, so no real object may use it as its id.
inline constexpr clap_id kClapInvalidId = UINT32_MAX;

// Both sizes include the terminating null. They are part of the layout, since the arrays lie
// inside the info structs: another value would move every field after them.
inline constexpr std::size_t kClapNameSize = 256;
inline constexpr std::size_t kClapPathSize = 1024;

struct clap_host;
struct clap_plugin;

// ---- events --------------------------------------------------------------------------------

struct clap_event_header {
    std::uint32_t size;  // whole event, header included
    std::uint32_t time;  // sample offset within the block
    // The type numbers below hold only when this is kClapCoreEventSpaceId, so check it before
    // looking at the type, and skip events from spaces you do not know.
    std::uint16_t space_id;
    std::uint16_t type;
    std::uint32_t flags;
};

inline constexpr std::uint16_t kClapCoreEventSpaceId = 0;

enum : std::uint32_t {
    kClapEventIsLive = 1u << 0,
    kClapEventDontRecord = 1u << 1,
};

// Consecutive numbers, not bits. The type decides which struct a header pointer may be cast to: 0
// to 3 share clap_event_note, 7 and 8 share clap_event_param_gesture.
enum : std::uint16_t {
    kClapEventNoteOn = 0,
    kClapEventNoteOff = 1,
    kClapEventNoteChoke = 2,
    kClapEventNoteEnd = 3,
    kClapEventNoteExpression = 4,
    kClapEventParamValue = 5,
    kClapEventParamMod = 6,
    kClapEventParamGestureBegin = 7,
    kClapEventParamGestureEnd = 8,
    kClapEventTransport = 9,
    kClapEventMidi = 10,
    kClapEventMidiSysex = 11,
    kClapEventMidi2 = 12,
};

// A wildcard widens the target: key 60 with channel -1 means key 60 on all channels. Six bytes of
// padding after the key put the velocity at offset 32.
struct clap_event_note {
    clap_event_header header;
    std::int32_t note_id;  // -1: unspecified
    std::int16_t port_index;
    std::int16_t channel;  // -1: wildcard
    std::int16_t key;      // -1: wildcard
    double velocity;       // 0..1
};

// The scales differ, so a value must not be clamped to 0..1 for all of them: tuning is in
// semitones, while pan runs from 0 to 1 with 0.5 in the centre.
enum : std::int32_t {
    kClapNoteExpressionVolume = 0,
    kClapNoteExpressionPan = 1,
    kClapNoteExpressionTuning = 2,
    kClapNoteExpressionVibrato = 3,
    kClapNoteExpressionExpression = 4,
    kClapNoteExpressionBrightness = 5,
    kClapNoteExpressionPressure = 6,
};

struct clap_event_note_expression {
    clap_event_header header;
    std::int32_t expression_id;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double value;
};

// The cookie is the plug-in's own pointer from clap_param_info, handed back to save a lookup by
// id. It may be null, and then the receiver has to find the parameter through param_id.
struct clap_event_param_value {
    clap_event_header header;
    clap_id param_id;
    void* cookie;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double value;
};

// Laid out like clap_event_param_value, but the amount is an offset and leaves the base value
// alone: a value of 0.5 with an amount of 0.2 sounds as 0.7, and 0.5 is still what gets saved.
struct clap_event_param_mod {
    clap_event_header header;
    clap_id param_id;
    void* cookie;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double amount;
};

// Begin and end use the same struct and differ only in header.type. The value events of one drag
// belong between the two.
struct clap_event_param_gesture {
    clap_event_header header;
    clap_id param_id;
};

// The Has bits say which transport fields are valid; without kClapTransportHasTempo, for example,
// tempo must not be used.
enum : std::uint32_t {
    kClapTransportHasTempo = 1u << 0,
    kClapTransportHasBeatsTimeline = 1u << 1,
    kClapTransportHasSecondsTimeline = 1u << 2,
    kClapTransportHasTimeSignature = 1u << 3,
    kClapTransportIsPlaying = 1u << 4,
    kClapTransportIsRecording = 1u << 5,
    kClapTransportIsLoopActive = 1u << 6,
    kClapTransportIsWithinPreRoll = 1u << 7,
};

using clap_beattime = std::int64_t;  // fixed point, 2^31 per beat
using clap_sectime = std::int64_t;   // fixed point, 2^31 per second

// Reaches the plug-in through clap_process::transport or as an event within the block. Positions
// are fixed point: 1.5 beats is 1.5 * 2^31 = 3221225472.
struct clap_event_transport {
    clap_event_header header;
    std::uint32_t flags;
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    double tempo;      // BPM
    double tempo_inc;  // per sample
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    clap_beattime bar_start;
    std::int32_t bar_number;
    std::uint16_t tsig_num;
    std::uint16_t tsig_denom;
};

struct clap_event_midi {
    clap_event_header header;
    std::uint16_t port_index;
    std::uint8_t data[3];
};

// The bytes lie outside the event, so copying header.size bytes copies the pointer and not the
// message. Whoever keeps it after the call must copy the buffer too. The last field counts message
// bytes, header.size the struct.
struct clap_event_midi_sysex {
    clap_event_header header;
    std::uint16_t port_index;
    const std::uint8_t* buffer;
    std::uint32_t size;
};

struct clap_event_midi2 {
    clap_event_header header;
    std::uint16_t port_index;
    std::uint32_t data[4];
};

// A callback table: the functions receive the list itself and find their storage through ctx.
// Indices run from 0 to size() - 1 in order of time, and the returned header stays owned by the
// list.
struct clap_input_events {
    void* ctx;
    std::uint32_t (*size)(const clap_input_events* list);
    const clap_event_header* (*get)(const clap_input_events* list, std::uint32_t index);
};

// False means that the event was not taken. Events have to be pushed in order of their time.
struct clap_output_events {
    void* ctx;
    bool (*try_push)(const clap_output_events* list, const clap_event_header* event);
};

// ---- process -------------------------------------------------------------------------------

struct clap_audio_buffer {
    // Arrays of channel pointers, read as data32[channel][frame]. A block uses one of the two
    // formats and the other pointer may be null.
    float** data32;
    double** data64;
    std::uint32_t channel_count;
    std::uint32_t latency;
    // Bit n says that channel n holds one value throughout the block, so 3 marks both channels of
    // a stereo buffer. It is a hint: the samples must be filled in all the same.
    std::uint64_t constant_mask;
};

using clap_process_status = std::int32_t;
// Zero is the error, so a status cannot be tested like an exit code.
enum : clap_process_status {
    kClapProcessError = 0,
    kClapProcessContinue = 1,
    kClapProcessContinueIfNotQuiet = 2,
    kClapProcessTail = 3,
    kClapProcessSleep = 4,
};

// The pointers are lent for the duration of the call. The two counts are ports, not channels: one
// stereo output is a count of 1 whose buffer has a channel_count of 2.
struct clap_process {
    std::int64_t steady_time;  // -1 when unknown
    std::uint32_t frames_count;
    const clap_event_transport* transport;  // may be null
    const clap_audio_buffer* audio_inputs;
    clap_audio_buffer* audio_outputs;
    std::uint32_t audio_inputs_count;
    std::uint32_t audio_outputs_count;
    const clap_input_events* in_events;
    const clap_output_events* out_events;
};

// ---- host, plugin, descriptor, factory, entry ---------------------------------------------

struct clap_host {
    clap_version clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void* (*get_extension)(const clap_host* host, const char* extension_id);
    // These three only ask, and the host acts later. request_callback is answered by a call to the
    // plug-in's on_main_thread.
    void (*request_restart)(const clap_host* host);
    void (*request_process)(const clap_host* host);
    void (*request_callback)(const clap_host* host);
};

// Holds pointers, not copies, so the strings and the feature array must stay valid as long as the
// host may read them. The id is what create_plugin is given.
struct clap_plugin_descriptor {
    clap_version clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features;  // null-terminated
};

// The calls nest: init, activate, start_processing, process, then stop_processing, deactivate and
// destroy. The order of the members is the binary interface, so none may be moved or inserted.
struct clap_plugin {
    const clap_plugin_descriptor* desc;
    void* plugin_data;
    bool (*init)(const clap_plugin* plugin);
    void (*destroy)(const clap_plugin* plugin);
    // max_frames_count is the upper limit for frames_count in later process calls, which lets
    // buffers be allocated here instead of on the audio thread.
    bool (*activate)(const clap_plugin* plugin, double sample_rate, std::uint32_t min_frames_count,
                     std::uint32_t max_frames_count);
    void (*deactivate)(const clap_plugin* plugin);
    bool (*start_processing)(const clap_plugin* plugin);
    void (*stop_processing)(const clap_plugin* plugin);
    void (*reset)(const clap_plugin* plugin);
    clap_process_status (*process)(const clap_plugin* plugin, const clap_process* process);
    // Returns the function table for an id, or null if the extension is not supported. The caller
    // casts the untyped pointer by the id alone, so the compiler cannot catch a table paired with
    // the wrong id.
    const void* (*get_extension)(const clap_plugin* plugin, const char* id);
    void (*on_main_thread)(const clap_plugin* plugin);
};

inline constexpr char kClapPluginFactoryId[] = "clap.plugin-factory";

// Descriptors are listed by index, but plug-ins are created by id. A null from create_plugin means
// failure, and a new plug-in still needs its init call.
struct clap_plugin_factory {
    std::uint32_t (*get_plugin_count)(const clap_plugin_factory* factory);
    const clap_plugin_descriptor* (*get_plugin_descriptor)(const clap_plugin_factory* factory, std::uint32_t index);
    const clap_plugin* (*create_plugin)(const clap_plugin_factory* factory, const clap_host* host,
                                        const char* plugin_id);
};

// The host's way into the library: init comes before get_factory, and deinit is the last call
// before unloading.
struct clap_plugin_entry {
    clap_version clap_version;
    bool (*init)(const char* plugin_path);
    void (*deinit)();
    const void* (*get_factory)(const char* factory_id);
};

// ---- audio-ports ---------------------------------------------------------------------------

inline constexpr char kClapExtAudioPorts[] = "clap.audio-ports";
// Port types cross between separately built binaries, so compare their text and not their
// addresses.
inline constexpr char kClapPortMono[] = "mono";
inline constexpr char kClapPortStereo[] = "stereo";

enum : std::uint32_t {
    kClapAudioPortIsMain = 1u << 0,
    kClapAudioPortSupports64Bits = 1u << 1,
    kClapAudioPortPrefers64Bits = 1u << 2,
    kClapAudioPortRequiresCommonSampleSize = 1u << 3,
};

struct clap_audio_port_info {
    clap_id id;
    char name[kClapNameSize];
    std::uint32_t flags;
    std::uint32_t channel_count;
    const char* port_type;
    // The id of the port in the other direction that may share this one's buffer, or
    // kClapInvalidId for none.
    clap_id in_place_pair;
};

struct clap_plugin_audio_ports {
    std::uint32_t (*count)(const clap_plugin* plugin, bool is_input);
    bool (*get)(const clap_plugin* plugin, std::uint32_t index, bool is_input, clap_audio_port_info* info);
};

// ---- audio-ports-config --------------------------------------------------------------------

inline constexpr char kClapExtAudioPortsConfig[] = "clap.audio-ports-config";

// The channel count and port type of a main port mean something only when the has_main flag before
// them is true.
struct clap_audio_ports_config {
    clap_id id;
    char name[kClapNameSize];
    std::uint32_t input_port_count;
    std::uint32_t output_port_count;
    bool has_main_input;
    std::uint32_t main_input_channel_count;
    const char* main_input_port_type;
    bool has_main_output;
    std::uint32_t main_output_channel_count;
    const char* main_output_port_type;
};

// select changes the port layout, so it may be called only while the plug-in is deactivated.
struct clap_plugin_audio_ports_config {
    std::uint32_t (*count)(const clap_plugin* plugin);
    bool (*get)(const clap_plugin* plugin, std::uint32_t index, clap_audio_ports_config* config);
    bool (*select)(const clap_plugin* plugin, clap_id config_id);
};

// ---- note-ports ----------------------------------------------------------------------------

inline constexpr char kClapExtNotePorts[] = "clap.note-ports";

enum : std::uint32_t {
    kClapNoteDialectClap = 1u << 0,
    kClapNoteDialectMidi = 1u << 1,
    kClapNoteDialectMidiMpe = 1u << 2,
    kClapNoteDialectMidi2 = 1u << 3,
};

// supported_dialects is a mask of several bits, preferred_dialect a single one of them.
struct clap_note_port_info {
    clap_id id;
    std::uint32_t supported_dialects;
    std::uint32_t preferred_dialect;
    char name[kClapNameSize];
};

struct clap_plugin_note_ports {
    std::uint32_t (*count)(const clap_plugin* plugin, bool is_input);
    bool (*get)(const clap_plugin* plugin, std::uint32_t index, bool is_input, clap_note_port_info* info);
};

// ---- params --------------------------------------------------------------------------------

inline constexpr char kClapExtParams[] = "clap.params";

// A parameter's flags are or-ed together. kClapParamIsEnum needs kClapParamIsStepped beside it.
enum : std::uint32_t {
    kClapParamIsStepped = 1u << 0,
    kClapParamIsPeriodic = 1u << 1,
    kClapParamIsHidden = 1u << 2,
    kClapParamIsReadonly = 1u << 3,
    kClapParamIsBypass = 1u << 4,
    kClapParamIsAutomatable = 1u << 5,
    kClapParamIsAutomatablePerNoteId = 1u << 6,
    kClapParamIsAutomatablePerKey = 1u << 7,
    kClapParamIsAutomatablePerChannel = 1u << 8,
    kClapParamIsAutomatablePerPort = 1u << 9,
    kClapParamIsModulatable = 1u << 10,
    kClapParamIsModulatablePerNoteId = 1u << 11,
    kClapParamIsModulatablePerKey = 1u << 12,
    kClapParamIsModulatablePerChannel = 1u << 13,
    kClapParamIsModulatablePerPort = 1u << 14,
    kClapParamRequiresProcess = 1u << 15,
    kClapParamIsEnum = 1u << 16,
};

// Values are plain doubles between min_value and max_value, stepped parameters included. The
// module is a path with slashes by which hosts group parameters.
struct clap_param_info {
    clap_id id;
    std::uint32_t flags;
    void* cookie;
    char name[kClapNameSize];
    char module[kClapPathSize];
    double min_value;
    double max_value;
    double default_value;
};

// get_info takes an index from 0 to count() - 1, whereas the other calls take the parameter's id.
// The two need not be equal.
struct clap_plugin_params {
    std::uint32_t (*count)(const clap_plugin* plugin);
    bool (*get_info)(const clap_plugin* plugin, std::uint32_t param_index, clap_param_info* param_info);
    bool (*get_value)(const clap_plugin* plugin, clap_id param_id, double* out_value);
    bool (*value_to_text)(const clap_plugin* plugin, clap_id param_id, double value, char* out_buffer,
                          std::uint32_t out_buffer_capacity);
    bool (*text_to_value)(const clap_plugin* plugin, clap_id param_id, const char* param_value_text, double* out_value);
    // Carries parameter events both ways when no process call does, and must not run at the same
    // time as process.
    void (*flush)(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out);
};

// kClapParamRescanAll covers changes such as added or removed parameters and is allowed only while
// the plug-in is deactivated.
enum : std::uint32_t {
    kClapParamRescanValues = 1u << 0,
    kClapParamRescanText = 1u << 1,
    kClapParamRescanInfo = 1u << 2,
    kClapParamRescanAll = 1u << 3,
};

enum : std::uint32_t {
    kClapParamClearAll = 1u << 0,
    kClapParamClearAutomations = 1u << 1,
    kClapParamClearModulations = 1u << 2,
};

struct clap_host_params {
    void (*rescan)(const clap_host* host, std::uint32_t flags);
    void (*clear)(const clap_host* host, clap_id param_id, std::uint32_t flags);
    void (*request_flush)(const clap_host* host);
};

// ---- state ---------------------------------------------------------------------------------

inline constexpr char kClapExtState[] = "clap.state";

// A read may return less than was asked for, so callers loop: a request for 1000 bytes may yield
// 400 and then 600.
struct clap_istream {
    void* ctx;
    // Bytes read, 0 at end of file, -1 on error.
    std::int64_t (*read)(const clap_istream* stream, void* buffer, std::uint64_t size);
};

// A write may be partial as well; the caller goes on from the first byte not yet taken.
struct clap_ostream {
    void* ctx;
    // Bytes written, -1 on error.
    std::int64_t (*write)(const clap_ostream* stream, const void* buffer, std::uint64_t size);
};

struct clap_plugin_state {
    bool (*save)(const clap_plugin* plugin, const clap_ostream* stream);
    bool (*load)(const clap_plugin* plugin, const clap_istream* stream);
};

struct clap_host_state {
    void (*mark_dirty)(const clap_host* host);
};

// ---- latency, tail, render -----------------------------------------------------------------

inline constexpr char kClapExtLatency[] = "clap.latency";

// Counted in samples, so the same delay gives another number at another sample rate.
struct clap_plugin_latency {
    std::uint32_t (*get)(const clap_plugin* plugin);
};

// The latency may change only during activate; an active plug-in asks for it through
// request_restart.
struct clap_host_latency {
    void (*changed)(const clap_host* host);
};

inline constexpr char kClapExtTail[] = "clap.tail";

struct clap_plugin_tail {
    std::uint32_t (*get)(const clap_plugin* plugin);  // UINT32_MAX: infinite
};

struct clap_host_tail {
    void (*changed)(const clap_host* host);
};

inline constexpr char kClapExtRender[] = "clap.render";

using clap_plugin_render_mode = std::int32_t;
enum : clap_plugin_render_mode {
    kClapRenderRealtime = 0,
    kClapRenderOffline = 1,
};

struct clap_plugin_render {
    bool (*has_hard_realtime_requirement)(const clap_plugin* plugin);
    bool (*set)(const clap_plugin* plugin, clap_plugin_render_mode mode);
};

// ---- track-info ----------------------------------------------------------------------------

inline constexpr char kClapExtTrackInfo[] = "clap.track-info/1";
// Hosts from before the extension became stable still ask for the draft id.
inline constexpr char kClapExtTrackInfoCompat[] = "clap.track-info.draft/1";

// The first three bits tell which fields of clap_track_info are filled in. The base type has 64
// bits, but 1u has 32, so a bit above 31 would need 1ull.
enum : std::uint64_t {
    kClapTrackInfoHasTrackName = 1u << 0,
    kClapTrackInfoHasTrackColor = 1u << 1,
    kClapTrackInfoHasAudioChannel = 1u << 2,
    kClapTrackInfoIsForReturnTrack = 1u << 3,
    kClapTrackInfoIsForBus = 1u << 4,
    kClapTrackInfoIsForMaster = 1u << 5,
};

// Alpha comes first: opaque red is 255, 255, 0, 0.
struct clap_color {
    std::uint8_t alpha;
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

struct clap_track_info {
    std::uint64_t flags;
    char name[kClapNameSize];
    clap_color color;
    std::int32_t audio_channel_count;
    const char* audio_port_type;
};

// Brings no data; the plug-in fetches the new state with the host's get.
struct clap_plugin_track_info {
    void (*changed)(const clap_plugin* plugin);
};

struct clap_host_track_info {
    bool (*get)(const clap_host* host, clap_track_info* info);
};

// ---- remote-controls -----------------------------------------------------------------------

inline constexpr char kClapExtRemoteControls[] = "clap.remote-controls/2";
inline constexpr char kClapExtRemoteControlsCompat[] = "clap.remote-controls.draft/2";
inline constexpr std::size_t kClapRemoteControlsCount = 8;

// A page has room for exactly kClapRemoteControlsCount ids, and unused slots hold kClapInvalidId.
struct clap_remote_controls_page {
    char section_name[kClapNameSize];
    clap_id page_id;
    char page_name[kClapNameSize];
    clap_id param_ids[kClapRemoteControlsCount];
    bool is_for_preset;
};

struct clap_plugin_remote_controls {
    std::uint32_t (*count)(const clap_plugin* plugin);
    bool (*get)(const clap_plugin* plugin, std::uint32_t page_index, clap_remote_controls_page* page);
};

struct clap_host_remote_controls {
    void (*changed)(const clap_host* host);
    void (*suggest_page)(const clap_host* host, clap_id page_id);
};

// ---- thread-check, log ---------------------------------------------------------------------

inline constexpr char kClapExtThreadCheck[] = "clap.thread-check";

struct clap_host_thread_check {
    bool (*is_main_thread)(const clap_host* host);
    bool (*is_audio_thread)(const clap_host* host);
};

inline constexpr char kClapExtLog[] = "clap.log";

using clap_log_severity = std::int32_t;
enum : clap_log_severity {
    kClapLogDebug = 0,
    kClapLogInfo = 1,
    kClapLogWarning = 2,
    kClapLogError = 3,
    kClapLogFatal = 4,
    kClapLogHostMisbehaving = 5,
    kClapLogPluginMisbehaving = 6,
};

struct clap_host_log {
    void (*log)(const clap_host* host, clap_log_severity severity, const char* msg);
};

// ---- gui -----------------------------------------------------------------------------------

inline constexpr char kClapExtGui[] = "clap.gui";
// Window APIs. X11 and Win32 sizes are physical pixels; Cocoa's are logical.
inline constexpr char kClapWindowApiWin32[] = "win32";
// Like the extension ids, these names are matched by their text.
inline constexpr char kClapWindowApiCocoa[] = "cocoa";
inline constexpr char kClapWindowApiX11[] = "x11";
inline constexpr char kClapWindowApiWayland[] = "wayland";

using clap_hwnd = void*;
using clap_nsview = void*;
using clap_xwnd = unsigned long;

// api tells which union member is valid, so check it before reading a handle.
struct clap_window {
    const char* api;
    union {
        clap_nsview cocoa;
        clap_xwnd x11;
        clap_hwnd win32;
        void* ptr;
    };
};

struct clap_gui_resize_hints {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;  // only when both directions resize
    std::uint32_t aspect_ratio_width;
    std::uint32_t aspect_ratio_height;
};

// For an embedded window, create comes first, then scale and size, set_parent and show;
// set_transient and suggest_title serve floating windows. The order of the 15 members is fixed.
struct clap_plugin_gui {
    bool (*is_api_supported)(const clap_plugin* plugin, const char* api, bool is_floating);
    // Stores a pointer to one of the window API names in *api; it does not copy text into a
    // buffer.
    bool (*get_preferred_api)(const clap_plugin* plugin, const char** api, bool* is_floating);
    bool (*create)(const clap_plugin* plugin, const char* api, bool is_floating);
    void (*destroy)(const clap_plugin* plugin);
    bool (*set_scale)(const clap_plugin* plugin, double scale);
    bool (*get_size)(const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool (*can_resize)(const clap_plugin* plugin);
    bool (*get_resize_hints)(const clap_plugin* plugin, clap_gui_resize_hints* hints);
    // Changes the two sizes in place to the nearest ones the plug-in can use, without resizing
    // anything. set_size does that.
    bool (*adjust_size)(const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool (*set_size)(const clap_plugin* plugin, std::uint32_t width, std::uint32_t height);
    bool (*set_parent)(const clap_plugin* plugin, const clap_window* window);
    bool (*set_transient)(const clap_plugin* plugin, const clap_window* window);
    void (*suggest_title)(const clap_plugin* plugin, const char* title);
    bool (*show)(const clap_plugin* plugin);
    bool (*hide)(const clap_plugin* plugin);
};

struct clap_host_gui {
    void (*resize_hints_changed)(const clap_host* host);
    // True means that the host accepted the request, not that the window already has the new size.
    bool (*request_resize)(const clap_host* host, std::uint32_t width, std::uint32_t height);
    bool (*request_show)(const clap_host* host);
    bool (*request_hide)(const clap_host* host);
    // If was_destroyed is true, the host still has to call the plug-in's destroy.
    void (*closed)(const clap_host* host, bool was_destroyed);
};

// ---- timer-support, posix-fd-support -------------------------------------------------------

inline constexpr char kClapExtTimerSupport[] = "clap.timer-support";

struct clap_plugin_timer_support {
    void (*on_timer)(const clap_plugin* plugin, clap_id timer_id);
};

// The host chooses the timer's id and writes it to *timer_id; on_timer and unregister_timer then
// use that id. The period is a wish and may be lengthened.
struct clap_host_timer_support {
    bool (*register_timer)(const clap_host* host, std::uint32_t period_ms, clap_id* timer_id);
    bool (*unregister_timer)(const clap_host* host, clap_id timer_id);
};

inline constexpr char kClapExtPosixFdSupport[] = "clap.posix-fd-support";

using clap_posix_fd_flags = std::uint32_t;
enum : clap_posix_fd_flags {
    kClapPosixFdRead = 1u << 0,
    kClapPosixFdWrite = 1u << 1,
    kClapPosixFdError = 1u << 2,
};

struct clap_plugin_posix_fd_support {
    void (*on_fd)(const clap_plugin* plugin, int fd, clap_posix_fd_flags flags);
};

// Readiness is reported for as long as it lasts, so drop kClapPosixFdWrite with modify_fd once
// there is nothing left to write; otherwise on_fd keeps being called.
struct clap_host_posix_fd_support {
    bool (*register_fd)(const clap_host* host, int fd, clap_posix_fd_flags flags);
    bool (*modify_fd)(const clap_host* host, int fd, clap_posix_fd_flags flags);
    bool (*unregister_fd)(const clap_host* host, int fd);
};

}  // extern "C"

// Layout checks against the standard's x86_64 sizes: a mismatch here would corrupt every host.
static_assert(sizeof(clap_version) == 12);
static_assert(sizeof(clap_event_header) == 16);
static_assert(sizeof(clap_event_note) == 40 && offsetof(clap_event_note, velocity) == 32);
// 16 bytes of header, the id, 4 of padding, the cookie at 24, then 14 bytes of note address and 6
// of padding: 48.
static_assert(sizeof(clap_event_param_value) == 56 && offsetof(clap_event_param_value, value) == 48);
static_assert(offsetof(clap_event_param_value, cookie) == 24);
static_assert(sizeof(clap_event_param_gesture) == 20);
static_assert(sizeof(clap_event_transport) == 104 && offsetof(clap_event_transport, tempo) == 40);
static_assert(sizeof(clap_event_midi) == 24 && offsetof(clap_event_midi, data) == 18);
static_assert(sizeof(clap_event_midi2) == 36);
static_assert(sizeof(clap_audio_buffer) == 32);
static_assert(sizeof(clap_process) == 64);
// 12 bytes of version, 4 of padding, then nine pointers of 8 bytes: 88.
static_assert(sizeof(clap_host) == 88);
static_assert(sizeof(clap_plugin_descriptor) == 88);
static_assert(sizeof(clap_plugin) == 96);
static_assert(sizeof(clap_plugin_entry) == 40);
static_assert(sizeof(clap_audio_port_info) == 288);
// 16 bytes of id, flags and cookie, then 256 + 1024 of text, put min_value at 1296; three doubles
// make it 1320.
static_assert(sizeof(clap_param_info) == 1320 && offsetof(clap_param_info, min_value) == 1296);
static_assert(sizeof(clap_note_port_info) == 268);
static_assert(sizeof(clap_track_info) == 280);
static_assert(sizeof(clap_remote_controls_page) == 552);
static_assert(sizeof(clap_window) == 16 && offsetof(clap_window, x11) == 8);
static_assert(sizeof(clap_gui_resize_hints) == 12);
// Counts the members only. Two functions that trade places keep the size, so the order has to be
// compared by eye.
static_assert(sizeof(clap_plugin_gui) == 15 * sizeof(void*));
static_assert(sizeof(clap_host_gui) == 5 * sizeof(void*));

}  // namespace quorle::clap
