// Who the plug-in is, as hosts see it.
#pragma once

namespace quorle::identity {

inline constexpr const char* kName = "Quorle";
inline constexpr const char* kVendor = "Brenholt";
inline constexpr const char* kVersion = "0.1.0";
inline constexpr const char* kUrl = "https://brenholt.example/quorle";
inline constexpr const char* kEmail = "support@brenholt.example";
// Hosts store this id in saved projects to find the plug-in again, so changing it breaks those
// projects.
inline constexpr const char* kClapId = "com.brenholt.quorle";
inline constexpr const char* kClapDescription = "Tonewheel organ with a rotary speaker and an effects rack";
// Saved projects depend on this id too. VST3 class ids are 16 bytes long, so a replacement must
// keep the length.
inline constexpr const char* kVst3ClassId = "wemblorit_quorle";  // 16 ASCII characters
inline constexpr const char* kVst3Category = "Audio Module Class";
inline constexpr const char* kVst3Subcategories = "Instrument|Synth";

}  // namespace quorle::identity
