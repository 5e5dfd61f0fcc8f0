// The effects' enumerations (filter mode, shapes, delay and reverb types, rotor speed, sync
// divisions) with their display texts and stable ids: what the DSP needs of the parameter tree,
// without the tree.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kestrune::params {

// ---- Enumerations -------------------------------------------------------------------------

// Display name (what hosts show) and stable id of one enumeration value.
struct EnumText {
    std::string_view name;
    std::string_view id;
};

enum class FilterMode : std::uint8_t { Lowpass = 0, Highpass = 1, Bandpass = 2, Notch = 3 };
enum class DistShape : std::uint8_t { Soft = 0, Hard = 1, Fold = 2 };
enum class FxLfoShape : std::uint8_t { Sine = 0, Triangle = 1 };
enum class DelayType : std::uint8_t { Digital = 0, PingPong = 1, Tape = 2, Bbd = 3 };
enum class ReverbType : std::uint8_t { Room = 0, Hall = 1, Plate = 2 };
enum class RotarySpeed : std::uint8_t { Stop = 0, Slow = 1, Fast = 2 };
// 0 is the free rate (Hz / seconds); 1..12 are note values.
enum class SyncDivision : std::uint8_t {
    Hz = 0,
    Bars4 = 1,
    Bars2 = 2,
    Whole = 3,
    Half = 4,
    Quarter = 5,
    QuarterTriplet = 6,
    EighthDotted = 7,
    Eighth = 8,
    EighthTriplet = 9,
    Sixteenth = 10,
    SixteenthTriplet = 11,
    ThirtySecond = 12,
};

inline constexpr std::array<EnumText, 4> kFilterModeTexts = {{
    {"Lowpass", "lp"},
    {"Highpass", "hp"},
    {"Bandpass", "bp"},
    {"Notch", "notch"},
}};
inline constexpr std::array<EnumText, 3> kDistShapeTexts = {{{"Soft", "soft"}, {"Hard", "hard"}, {"Fold", "fold"}}};
inline constexpr std::array<EnumText, 2> kFxLfoShapeTexts = {{{"Sine", "sine"}, {"Triangle", "tri"}}};
inline constexpr std::array<EnumText, 4> kDelayTypeTexts = {{
    {"Digital", "digital"},
    {"Ping-Pong", "pingpong"},
    {"Tape", "tape"},
    {"BBD", "bbd"},
}};
inline constexpr std::array<EnumText, 3> kReverbTypeTexts = {{{"Room", "room"}, {"Hall", "hall"}, {"Plate", "plate"}}};
inline constexpr std::array<EnumText, 3> kRotarySpeedTexts = {{{"Stop", "stop"}, {"Slow", "slow"}, {"Fast", "fast"}}};
inline constexpr std::array<EnumText, 13> kSyncDivisionTexts = {{
    {"Hz", "off"},
    {"4/1", "4"},
    {"2/1", "2"},
    {"1/1", "1"},
    {"1/2", "1_2"},
    {"1/4", "1_4"},
    {"1/4T", "1_4t"},
    {"1/8D", "1_8d"},
    {"1/8", "1_8"},
    {"1/8T", "1_8t"},
    {"1/16", "1_16"},
    {"1/16T", "1_16t"},
    {"1/32", "1_32"},
}};
// The names the preset text writes; the display names above are accepted too when read (they
// differ only for the delay type: "Ping-Pong" and "BBD").
inline constexpr std::array<std::string_view, 4> kFilterModePresetNames = {"Lowpass", "Highpass", "Bandpass", "Notch"};
inline constexpr std::array<std::string_view, 3> kDistShapePresetNames = {"Soft", "Hard", "Fold"};
inline constexpr std::array<std::string_view, 2> kFxLfoShapePresetNames = {"Sine", "Triangle"};
inline constexpr std::array<std::string_view, 4> kDelayTypePresetNames = {"Digital", "PingPong", "Tape", "Bbd"};
inline constexpr std::array<std::string_view, 3> kReverbTypePresetNames = {"Room", "Hall", "Plate"};
inline constexpr std::array<std::string_view, 3> kRotarySpeedPresetNames = {"Stop", "Slow", "Fast"};
// Length of each division in quarter-note beats; 0 for the free rate.
inline constexpr std::array<float, 13> kSyncDivisionBeats = {
    0.0f, 16.0f, 8.0f, 4.0f, 2.0f, 1.0f, 2.0f / 3.0f, 0.75f, 0.5f, 1.0f / 3.0f, 0.25f, 1.0f / 6.0f, 0.125f,
};

}  // namespace kestrune::params
