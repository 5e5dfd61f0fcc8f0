#pragma once
// The text settings an application boots with: what text, text inputs and pick lists use when a
// view gives no font or size of its own. GUI thread only; set before the first view is built.

#include "toolkit/text/font.hpp"

namespace quorle::toolkit {

struct TextDefaults {
    Font font = Font::geist();
    float size = 14;
};

inline TextDefaults& text_defaults() {
    static TextDefaults defaults;
    return defaults;
}

// Installs an application's defaults while its view is built, and restores the previous ones.
class ScopedTextDefaults {
public:
    explicit ScopedTextDefaults(const TextDefaults& d) : saved_(text_defaults()) { text_defaults() = d; }
    ~ScopedTextDefaults() { text_defaults() = saved_; }
    ScopedTextDefaults(const ScopedTextDefaults&) = delete;
    ScopedTextDefaults& operator=(const ScopedTextDefaults&) = delete;

private:
    TextDefaults saved_;
};

}  // namespace quorle::toolkit
