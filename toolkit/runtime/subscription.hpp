#pragma once
// Event filters: functions that see every event the window delivers, with whether a widget
// captured it, and may turn it into a message. They run after the widgets' messages, in the
// order they were batched.
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include "toolkit/core/event.hpp"

namespace quorle::toolkit {

template <class M>
class Subscription {
public:
    using Filter = std::function<std::optional<M>(const Event&, Status)>;

    static Subscription none() { return {}; }
    static Subscription events(Filter f) {
        Subscription s;
        s.filters_.push_back(std::move(f));
        return s;
    }
    static Subscription batch(std::vector<Subscription> subs) {
        Subscription s;
        for (auto& x : subs)
            for (auto& f : x.filters_) s.filters_.push_back(std::move(f));
        return s;
    }
    template <class F>
    auto map(F f) && {
        using B = std::invoke_result_t<F, M>;
        std::vector<typename Subscription<B>::Filter> mapped;
        for (auto& filter : filters_)
            mapped.push_back([filter = std::move(filter), f](const Event& e, Status s) -> std::optional<B> {
                if (auto m = filter(e, s)) return f(std::move(*m));
                return std::nullopt;
            });
        Subscription<B> out;
        for (auto& m : mapped) out = Subscription<B>::batch({std::move(out), Subscription<B>::events(std::move(m))});
        return out;
    }

    // The messages of every filter for one event, in filter order.
    void collect(const Event& e, Status status, std::vector<M>& out) const {
        for (const auto& f : filters_)
            if (auto m = f(e, status)) out.push_back(std::move(*m));
    }
    std::size_t size() const { return filters_.size(); }

private:
    std::vector<Filter> filters_;
};

}  // namespace quorle::toolkit
