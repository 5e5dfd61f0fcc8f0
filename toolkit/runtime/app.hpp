#pragma once
// The application model. An app is a type with
//   State, Message, Init, Context                        (types)
//   static State create(Init, Context)                    its state when the window opens
//   static Task<Message> update(State&, Message)          the only place state changes
//   static Element<Message> view(const State&)            rebuilt after every update
//   static Subscription<Message> subscription(const State&)
// and, optionally,
//   static KeyUse key_use(const State&)
// the keys the app's subscriptions act on in this state (the widgets report their own), and
//   static std::optional<std::uint64_t> view_key(const State&)
// a key of everything view() reads (the state and whatever it reads through shared handles):
// an update after which the key is the one the shown view was built at rebuilds nothing (no
// view, no layout, no frame). No key (nullopt) always rebuilds. The key must change with every
// input that changes the view: a missed input leaves a stale picture on screen.
#include <concepts>
#include <cstdint>
#include <optional>

#include "toolkit/core/key_use.hpp"
#include "toolkit/core/widget.hpp"
#include "toolkit/runtime/subscription.hpp"
#include "toolkit/runtime/task.hpp"

namespace quorle::toolkit {

template <class A>
concept App = requires(typename A::State& s, const typename A::State& cs, typename A::Message m, typename A::Init init,
                       typename A::Context ctx) {
    { A::create(std::move(init), ctx) } -> std::same_as<typename A::State>;
    { A::update(s, std::move(m)) } -> std::same_as<Task<typename A::Message>>;
    { A::view(cs) } -> std::same_as<Element<typename A::Message>>;
    { A::subscription(cs) } -> std::same_as<Subscription<typename A::Message>>;
};

template <class A>
concept UsesKeys = requires(const typename A::State& cs) {
    { A::key_use(cs) } -> std::same_as<KeyUse>;
};

template <class A>
concept KeyedView = requires(const typename A::State& cs) {
    { A::view_key(cs) } -> std::same_as<std::optional<std::uint64_t>>;
};

}  // namespace quorle::toolkit
