// The 55 factory sounds: their names, ids and categories, and the plain record of every
// organ and effect setting a sound owns. Sound 0 ("Init") also supplies the parameter defaults.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "kestrune/src/params/fx_settings.hpp"

namespace kestrune::presets {

// The numbers double as indexes into kPresetCategoryNames, so they must run from 0 without a gap.
// A new category takes the next number and needs a name at the same position and a higher
// kPresetCategoryCount.
enum class PresetCategory : std::uint8_t {
    Init = 0,
    Bass = 1,
    Lead = 2,
    Keys = 3,
    Pluck = 4,
    Bell = 5,
    Percussion = 6,
    Strings = 7,
    Brass = 8,
    Vocal = 9,
    Pad = 10,
    Drone = 11,
    Fx = 12,
};
// Kept by hand as the highest enumerator plus one: Fx is 12, so 13. If it is raised without a new
// name, the array still compiles and its last entry is an empty view; too many names do not
// compile.
inline constexpr std::size_t kPresetCategoryCount = 13;

// In the order of the enumerators, since preset_category_name() looks a name up by position only.
inline constexpr std::array<std::string_view, kPresetCategoryCount> kPresetCategoryNames = {
    "Init", "Bass", "Lead", "Keys", "Pluck", "Bell", "Percussion", "Strings", "Brass", "Vocal", "Pad", "Drone", "FX",
};

std::string_view preset_category_name(PresetCategory category) noexcept;

// A sound's number selects both its row in kFactoryPresets and its record in factory_preset.cpp.
// Renumbering or inserting in the middle would pair names with other sounds' settings, so a new
// sound goes at the end.
enum class FactoryPreset : std::uint8_t {
    Init = 0,
    FullOrgan = 1,
    Jazz = 2,
    Blues = 3,
    Gospel = 4,
    Rock = 5,
    Ballad = 6,
    Flutes = 7,
    Church = 8,
    BrightLead = 9,
    SoulJazz = 10,
    Bebop = 11,
    MemphisSoul = 12,
    Shout = 13,
    Ballpark = 14,
    ChapelPop = 15,
    Clarinet = 16,
    Brass = 17,
    Strings = 18,
    Lounge = 19,
    FunkComp = 20,
    OrganBass = 21,
    Ska = 22,
    ProgRock = 23,
    Hymn = 24,
    JetOrgan = 25,
    PsychSwirl = 26,
    TapeEchoGospel = 27,
    DubSkank = 28,
    CathedralDrone = 29,
    FrozenHall = 30,
    FuzzLead = 31,
    FoldGrit = 32,
    AmRadio = 33,
    ResonantLead = 34,
    Underwater = 35,
    BubbleEcho = 36,
    GlassBells = 37,
    EnsembleStrings = 38,
    ChorusCombo = 39,
    ShoegazeWall = 40,
    CloseMic = 41,
    FarRoom = 42,
    DrivenBass = 43,
    SynthBass = 44,
    LoFiCassette = 45,
    PingPongLead = 46,
    BbdBallad = 47,
    GhostRink = 48,
    PlateGospel = 49,
    SmokyClub = 50,
    Industrial = 51,
    SilkPad = 52,
    KosmischeDrone = 53,
    VibratoFlute = 54,
};
// The last enumerator plus one: VibratoFlute is 54. It sizes the name table and the record table,
// and therefore sets the limit of the lookups.
inline constexpr std::size_t kFactoryPresetCount = 55;
// Never a factory sound: marks a pasted sound.
inline constexpr std::uint8_t kNoFactoryPreset = 255;

// The descriptive half of a sound, kept apart from PresetSettings so that names and categories can
// be listed without copying settings.
struct FactoryPresetInfo {
    std::string_view name;  // display name
    std::string_view id;    // stable id of the "Preset" parameter's variant
    PresetCategory category;
};

// Row i belongs to the enumerator with value i, and the compiler does not check it. Two swapped
// rows would compile and show each sound under the other's name; a missing row would leave an
// empty name and id at the end.
inline constexpr std::array<FactoryPresetInfo, kFactoryPresetCount> kFactoryPresets = {{
    {"Init", "init", PresetCategory::Init},
    {"Full Organ", "full", PresetCategory::Keys},
    {"Jazz", "jazz", PresetCategory::Keys},
    {"Blues", "blues", PresetCategory::Keys},
    {"Gospel", "gospel", PresetCategory::Keys},
    {"Rock", "rock", PresetCategory::Keys},
    {"Ballad", "ballad", PresetCategory::Keys},
    {"Flutes", "flutes", PresetCategory::Keys},
    {"Church", "church", PresetCategory::Keys},
    {"Bright Lead", "bright", PresetCategory::Lead},
    {"Soul Jazz", "soul_jazz", PresetCategory::Keys},
    {"Bebop", "bebop", PresetCategory::Keys},
    {"Memphis Soul", "memphis", PresetCategory::Keys},
    {"Shout", "shout", PresetCategory::Keys},
    {"Ballpark", "ballpark", PresetCategory::Keys},
    {"Chapel Pop", "chapel_pop", PresetCategory::Keys},
    {"Clarinet", "clarinet", PresetCategory::Keys},
    {"Brass", "brass", PresetCategory::Brass},
    {"Strings", "strings", PresetCategory::Strings},
    {"Lounge", "lounge", PresetCategory::Keys},
    {"Funk Comp", "funk", PresetCategory::Keys},
    {"Organ Bass", "organ_bass", PresetCategory::Bass},
    {"Ska", "ska", PresetCategory::Keys},
    {"Prog Rock", "prog", PresetCategory::Keys},
    {"Hymn", "hymn", PresetCategory::Keys},
    {"Jet Organ", "jet", PresetCategory::Fx},
    {"Psych Swirl", "psych", PresetCategory::Keys},
    {"Tape Echo Gospel", "tape_gospel", PresetCategory::Keys},
    {"Dub Skank", "dub", PresetCategory::Pluck},
    {"Cathedral Drone", "cathedral", PresetCategory::Drone},
    {"Frozen Hall", "frozen", PresetCategory::Pad},
    {"Fuzz Lead", "fuzz", PresetCategory::Lead},
    {"Fold Grit", "fold", PresetCategory::Fx},
    {"AM Radio", "radio", PresetCategory::Fx},
    {"Resonant Lead", "reso_lead", PresetCategory::Lead},
    {"Underwater", "underwater", PresetCategory::Fx},
    {"Bubble Echo", "bubble", PresetCategory::Bell},
    {"Glass Bells", "glass", PresetCategory::Bell},
    {"Ensemble Strings", "ensemble", PresetCategory::Strings},
    {"Chorus Combo", "chorus_combo", PresetCategory::Keys},
    {"Shoegaze Wall", "shoegaze", PresetCategory::Pad},
    {"Close Mic", "close_mic", PresetCategory::Keys},
    {"Far Room", "far_room", PresetCategory::Keys},
    {"Driven Bass", "driven_bass", PresetCategory::Bass},
    {"Synth Bass", "synth_bass", PresetCategory::Bass},
    {"Lo-fi Cassette", "cassette", PresetCategory::Keys},
    {"Ping-Pong Lead", "pingpong", PresetCategory::Lead},
    {"BBD Ballad", "bbd_ballad", PresetCategory::Keys},
    {"Ghost Rink", "ghost_rink", PresetCategory::Keys},
    {"Plate Gospel", "plate_gospel", PresetCategory::Keys},
    {"Smoky Club", "smoky", PresetCategory::Keys},
    {"Industrial", "industrial", PresetCategory::Fx},
    {"Silk Pad", "silk", PresetCategory::Pad},
    {"Kosmische Drone", "kosmische", PresetCategory::Drone},
    {"Vibrato Flute", "vibrato_flute", PresetCategory::Lead},
}};

std::string_view factory_preset_name(FactoryPreset preset) noexcept;
std::string_view factory_preset_id(FactoryPreset preset) noexcept;
// Answers Init for a number outside the table too, not only for sounds filed there.
PresetCategory factory_preset_category(FactoryPreset preset) noexcept;

using Registration = std::array<std::uint8_t, 9>;

// Everything a sound owns. Tuning, split points, channels, chain order, sync choices,
// pre-delay, pad choices and modulation slots are not part of a sound.
struct PresetSettings {
    // One level per drawbar, as a number and not as a character; the factory strings use 0 to 8.
    Registration upper{};  // 16' first
    Registration lower{};
    std::array<std::uint8_t, 2> pedal{};  // 16', 8'
    bool perc_on = false;
    // This and the next two keep their values while perc_on is false, so a sound can carry
    // percussion choices that are not in use.
    bool perc_third = false;
    bool perc_soft = false;
    bool perc_fast = false;
    float click = 0.0f;
    bool vintage = true;
    bool key_comp = true;
    float gain_db = 0.0f;
    // A default-made record holds the FxSettings defaults here. The factory records get
    // init_fx_settings() from organ() instead, so do not take PresetSettings{} for the "Init"
    // sound.
    params::FxSettings fx{};

    // Compares each member, the floats exactly and without a tolerance: a copy of a factory sound
    // with click moved from 0.5 to 0.51 is no longer equal. A member added later joins the
    // comparison by itself, and a NaN in a float makes a record unequal even to its own copy.
    friend bool operator==(const PresetSettings&, const PresetSettings&) = default;
};

// Nine digit characters, 16' first, to drawbar levels. Only ever sees the built-in strings,
// so it checks nothing.
constexpr Registration parse_registration(std::string_view digits) noexcept {
    Registration out{};
    // Stops at the shorter of the two lengths: missing digits leave their drawbars at 0 and digits
    // after the ninth are ignored.
    for (std::size_t i = 0; i < out.size() && i < digits.size(); ++i) {
        // Digit characters are consecutive in C++, so '8' - '0' is 8.
        out[i] = static_cast<std::uint8_t>(digits[i] - '0');
    }
    return out;
}

// The record of one factory sound; pure, no allocation.
PresetSettings factory_preset(FactoryPreset preset) noexcept;

}  // namespace kestrune::presets
