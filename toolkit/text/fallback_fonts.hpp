// Where the text system looks for a character its embedded fonts lack: font files of the
// system. Linux asks fontconfig. Windows keeps its own fallback inside DirectWrite; rather than
// bring COM in for the rare character, Quorle tries a few wide-coverage fonts that Windows ships.
#pragma once

#include <string>
#include <vector>

namespace quorle::toolkit {

// Font files that may hold `cp`, the best choice first; the caller opens them in turn and keeps
// the first face that has the glyph. Files that do not exist are left out.
std::vector<std::string> fallback_font_files(char32_t cp);

}  // namespace quorle::toolkit
