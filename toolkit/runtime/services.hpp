#pragma once
// Services an application lends its widgets beside the window's own (the editor's end of an
// edit whose widget state was dropped, say), each found by its interface type: a widget asks
// for the one interface it needs and gets it, or null when none is offered. The platform holds
// the set, so a widget reaches it through the shell it is updated with. GUI thread only.
//
//   platform.services().provide<EditEnds>(&ends);        // the application, at opening
//   EditEnds* ends = platform->services().find<EditEnds>();  // a widget
#include <vector>

namespace quorle::toolkit {

class Services {
public:
    // Offers `service` as the S (null withdraws it); the caller keeps it alive while offered.
    template <class S>
    void provide(S* service) {
        for (Entry& e : entries_) {
            if (e.key == &kKey<S>) {
                e.service = service;
                return;
            }
        }
        entries_.push_back({&kKey<S>, service});
    }

    // The S offered, or null.
    template <class S>
    S* find() const noexcept {
        for (const Entry& e : entries_) {
            // The key is S's own: the pointer stored with it is an S*.
            if (e.key == &kKey<S>) return static_cast<S*>(e.service);
        }
        return nullptr;
    }

private:
    // One address per interface type: the key its service is stored under.
    template <class S>
    static constexpr char kKey = 0;

    struct Entry {
        const char* key;
        void* service;
    };
    std::vector<Entry> entries_;  // a handful: searched in order
};

}  // namespace quorle::toolkit
