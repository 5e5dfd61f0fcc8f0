#pragma once
// What update asks the runtime to do next: feed back messages, focus a widget by id. Tasks run
// on the GUI thread right after the update that returned them; none starts a thread.
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "toolkit/core/operation.hpp"

namespace quorle::toolkit {

struct FocusAction {
    Id id;
};

template <class M>
class Task {
public:
    using Action = std::variant<M, FocusAction>;

    static Task none() { return {}; }
    static Task done(M message) {
        Task t;
        t.actions_.emplace_back(std::in_place_index<0>, std::move(message));
        return t;
    }
    static Task focus(Id id) {
        Task t;
        t.actions_.emplace_back(std::in_place_index<1>, FocusAction{std::move(id)});
        return t;
    }
    // Runs the tasks' actions in order.
    static Task batch(std::vector<Task> tasks) {
        Task t;
        for (auto& k : tasks)
            for (auto& a : k.actions_) t.actions_.push_back(std::move(a));
        return t;
    }

    template <class F>
    auto map(F f) && {
        using B = std::invoke_result_t<F, M>;
        Task<B> out;
        for (auto& a : actions_) {
            if (a.index() == 0)
                out.append(Task<B>::done(f(std::move(std::get<0>(a)))));
            else
                out.append(Task<B>::focus(std::move(std::get<1>(a).id)));
        }
        return out;
    }

    void append(Task other) {
        for (auto& a : other.actions_) actions_.push_back(std::move(a));
    }
    bool empty() const { return actions_.empty(); }
    std::vector<Action>& actions() { return actions_; }

private:
    std::vector<Action> actions_;
};

}  // namespace quorle::toolkit
