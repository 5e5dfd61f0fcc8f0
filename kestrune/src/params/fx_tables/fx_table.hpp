// How an effect's parameter table is written, and the list of the eight tables.
//
// Each effect has one table (filter.hpp ... rotary.hpp): a macro that lists its parameters, one
// row each, in the order of its stored record (FxSettings, the preset text, the edits of a
// loaded sound and the FxFrame floats all follow it). Everything else about a parameter comes
// from its row: the member of the effect's parameter group, its host entry (id, name, range,
// default, unit and value text), its field in FxSettings with the Init value, its preset-text
// key, its FxFrame field, its X/Y pad target and its modulation destination.
//
// The rows call macros that the user of the table defines before expanding it (any it leaves
// undefined expand to nothing: include fx_table_rows_begin.hpp after your definitions and
// fx_table_rows_end.hpp after the expansion). Columns:
//
//   group   the FxParams member of the effect (`chorus`)
//   member  the group member, which is also the host id key under the group's prefix
//           ("chorus_" + "drift"): saved states and automation refer to it, never rename one
//   host    the position in the group's host parameter list (0 is the On switch)
//   setting the FxSettings field, also the preset-text key
//   init    the Init sound's value: the field's default and the parameter's default
//   text    how the preset text reads an absent float key: Required (the text fails),
//           Optional (the Init value), AbsentOff (0: the effect stays off)
//   frame   the FxFrame float the frame builder fills, smoothed and modulated
//   pad     the position in the effect's X/Y pad target list, or kNoPad
//   label   the pad picker's label ("" without a pad position)
//   name    the name hosts show
//   build   a builder of fx.cpp and its arguments after the name and the default
//   texts   an enumeration's host variants (fx_enums.hpp); preset_names its preset-text spellings
//   dest    a float modulation destination: its ModDestination enumerator and id, numbered in
//           the order of the rows, effect by effect in FxKind order
//
//   KFX_ON(group, member, host, name, mix_setting)       on exactly when the mix is above 0
//   KFX_FLOAT(group, member, host, setting, init, text, frame, pad, label, name, build...)
//   KFX_MOD_FLOAT(group, member, host, dest, dest_number, dest_id, setting, init, text, frame, pad, label, name, build...)
//   KFX_ENUM(group, member, host, setting, init, name, texts, preset_names)
//   KFX_INT(group, member, host, setting, init, name, min, max)
//   KFX_BOOL(group, member, host, setting, init, name)
//   KFX_SYNC(group, member, host, name)                   not stored: the free rate on load
//   KFX_FREE_FLOAT(group, member, host, init, pad, label, name, build...)  not stored: init on load
//
// The enumeration bytes and switches at the end of FxFrame are read by the frame builder by hand:
// they are converted for the DSP (the LFO shapes become "is triangle").
#pragma once

#include <cstdint>

#include "kestrune/src/params/fx_tables/chorus.hpp"
#include "kestrune/src/params/fx_tables/delay.hpp"
#include "kestrune/src/params/fx_tables/distortion.hpp"
#include "kestrune/src/params/fx_tables/eq.hpp"
#include "kestrune/src/params/fx_tables/filter.hpp"
#include "kestrune/src/params/fx_tables/flanger.hpp"
#include "kestrune/src/params/fx_tables/reverb.hpp"
#include "kestrune/src/params/fx_tables/rotary.hpp"

namespace kestrune::params {

// How the preset text reads a float whose key is absent.
enum class FxTextRule : std::uint8_t { Required, Optional, AbsentOff };

// The pad column of a parameter the X/Y pad cannot drive.
inline constexpr int kNoPad = -1;

}  // namespace kestrune::params

// The tables in FxKind order: the order of the host parameter groups and of the modulation
// destinations. E(Kind, group, GroupType, TABLE)
#define KESTRUNE_FX_TABLES(E)                                           \
    E(Filter, filter, FilterParams, KESTRUNE_FX_FILTER_TABLE)           \
    E(Distortion, dist, DistortionParams, KESTRUNE_FX_DISTORTION_TABLE) \
    E(Chorus, chorus, ChorusParams, KESTRUNE_FX_CHORUS_TABLE)           \
    E(Flanger, flanger, FlangerParams, KESTRUNE_FX_FLANGER_TABLE)       \
    E(Delay, delay, DelayParams, KESTRUNE_FX_DELAY_TABLE)               \
    E(Reverb, reverb, ReverbParams, KESTRUNE_FX_REVERB_TABLE)           \
    E(EQ, eq, EqParams, KESTRUNE_FX_EQ_TABLE)                           \
    E(Rotary, rotary, RotaryParams, KESTRUNE_FX_ROTARY_TABLE)

// The rows of all tables in the stored record's order (FxSettings, preset text, edits, FxFrame):
// the order the record had before the filter, flanger, EQ and rotary joined it.
#define KESTRUNE_FX_STORED_ROWS  \
    KESTRUNE_FX_DISTORTION_TABLE \
    KESTRUNE_FX_CHORUS_TABLE     \
    KESTRUNE_FX_DELAY_TABLE      \
    KESTRUNE_FX_REVERB_TABLE     \
    KESTRUNE_FX_FLANGER_TABLE    \
    KESTRUNE_FX_FILTER_TABLE     \
    KESTRUNE_FX_EQ_TABLE         \
    KESTRUNE_FX_ROTARY_TABLE

// The rows of all tables in FxKind order.
#define KESTRUNE_FX_KIND_ROWS    \
    KESTRUNE_FX_FILTER_TABLE     \
    KESTRUNE_FX_DISTORTION_TABLE \
    KESTRUNE_FX_CHORUS_TABLE     \
    KESTRUNE_FX_FLANGER_TABLE    \
    KESTRUNE_FX_DELAY_TABLE      \
    KESTRUNE_FX_REVERB_TABLE     \
    KESTRUNE_FX_EQ_TABLE         \
    KESTRUNE_FX_ROTARY_TABLE
