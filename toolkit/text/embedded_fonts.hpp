#pragma once
// The six fonts built into the library (fetched at configure time, see fonts/fetch_fonts.cmake).
#include <span>

namespace quorle::toolkit {

enum class EmbeddedFont { GeistRegular, GeistMedium, GeistSemiBold, GeistMonoRegular, GeistMonoMedium, Phosphor };

std::span<const unsigned char> embedded_font_bytes(EmbeddedFont font) noexcept;

}  // namespace quorle::toolkit
