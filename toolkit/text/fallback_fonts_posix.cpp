/*
 * Lists system font files that cover one character, in fontconfig's order of preference for a
 * sans-serif pattern.
 */
#include "toolkit/text/fallback_fonts.hpp"

#include <fontconfig/fontconfig.h>

namespace quorle::toolkit {

std::vector<std::string> fallback_font_files(char32_t cp) {
    std::vector<std::string> files;
    // Runs once; if it fails, every later call also returns an empty list.
    static const bool ready = FcInit();
    if (!ready) return files;
    FcPattern* pat = FcPatternCreate();
    FcCharSet* cs = FcCharSetCreate();
    FcCharSetAddChar(cs, cp);
    FcPatternAddCharSet(pat, FC_CHARSET, cs);
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    // FcFalse keeps fonts that add no coverage over earlier ones.
    FcFontSet* set = FcFontSort(nullptr, pat, FcFalse, nullptr, &res);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcCharSet* fcs = nullptr;
        FcChar8* file = nullptr;
        // Sorting ranks fonts without excluding those lacking cp, hence this test. The path
        // belongs to the set, so it is copied before the set is destroyed.
        if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &fcs) == FcResultMatch && FcCharSetHasChar(fcs, cp) &&
            FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            files.emplace_back(reinterpret_cast<const char*>(file));
    }
    if (set) FcFontSetDestroy(set);
    FcCharSetDestroy(cs);
    FcPatternDestroy(pat);
    return files;
}

}  // namespace quorle::toolkit
