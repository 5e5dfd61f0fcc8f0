#include "windowing/key_use.hpp"

namespace quorle::windowing {

namespace {

// A text field's editing keys besides the keys that type.
bool edits_text(NamedKey key) {
    switch (key) {
        case NamedKey::Enter:
        case NamedKey::Escape:
        case NamedKey::Backspace:
        case NamedKey::Delete:
        case NamedKey::Space:
        case NamedKey::Home:
        case NamedKey::End:
        case NamedKey::ArrowLeft:
        case NamedKey::ArrowRight:
        case NamedKey::ArrowUp:
        case NamedKey::ArrowDown:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool uses_key(const KeyUse& use, NamedKey key, std::string_view character, const Modifiers& modifiers) {
    if (modifiers.alt || modifiers.logo) return false;
    if (modifiers.control) {
        // A text field's clipboard and select-all shortcuts; every other shortcut is the host's.
        return use.typing && key == NamedKey::Unnamed &&
               (character == "a" || character == "c" || character == "v" || character == "x");
    }
    if (key != NamedKey::Unnamed && (use.named & KeyUse::bit(key)) != 0) return true;
    if (!use.typing) return false;
    return key == NamedKey::Unnamed ? !character.empty() : edits_text(key);
}

}  // namespace quorle::windowing
