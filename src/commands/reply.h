// What a command body hands back, and the one-shot reply it may keep for later.
//
// Every command request is answered exactly once: with a JSON value or with a rejection whose
// text is the failure's message. A body either returns its answer (CommandReply built from a
// value, an Error or a Result) or takes the request's ReplyHandle through
// `CommandContext::defer()`, returns `Deferred{}` and answers from another thread later; that is
// how the synchronous commands whose work would block the main loop stay off it.
//
// Replies are `ordered_json`: records keep their declared member order, and a body that builds a
// map with `orr::json` (sorted keys) converts into it with its keys already ascending.
//
// ReplyHandle is thread-safe and copyable (copies share one state); the first answer wins and
// later ones are ignored. When the last copy goes away unanswered, the request is rejected with
// "the command ended without a reply" rather than left pending. The sink that carries the answer
// to the page is supplied by whoever created the request (the bridge posts it to the main thread).
#pragma once

#include "core/log.h"
#include "core/result.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace orr {

using ReplyValue = nlohmann::ordered_json;

// The outcome handed to a reply sink: a value, or a rejection with the error's message.
using ReplyOutcome = Result<ReplyValue>;

class ReplyHandle {
public:
    using Sink = std::function<void(ReplyOutcome)>;

    ReplyHandle() = default;
    explicit ReplyHandle(Sink sink)
        : m_state(std::make_shared<State>(std::move(sink)))
    {
    }

    // Each returns false when the request was already answered (or the handle is empty).
    bool resolve(ReplyValue value) const { return deliver(ReplyOutcome(std::move(value))); }
    bool reject(std::string message) const { return deliver(ReplyOutcome(Error(std::move(message)))); }
    bool answer(ReplyOutcome outcome) const { return deliver(std::move(outcome)); }

    // Marks the request answered without sending anything: the page's call stays pending for
    // good. Only for `restart_app`, whose page is gone once the process restarts.
    bool leave_unanswered() const
    {
        if (!m_state)
            return false;
        bool expected = false;
        return m_state->answered.compare_exchange_strong(expected, true);
    }

    bool is_answered() const { return !m_state || m_state->answered.load(); }
    bool is_valid() const { return m_state != nullptr; }

private:
    struct State {
        explicit State(Sink s)
            : sink(std::move(s))
        {
        }
        // A body that took the reply and lost it would leave the page waiting for ever.
        ~State()
        {
            if (!answered.load() && sink) {
                try {
                    sink(ReplyOutcome(Error("the command ended without a reply")));
                } catch (const std::exception& e) {
                    log_line("", std::string("reply sink failed: ") + e.what());
                }
            }
        }
        Sink sink;
        std::atomic<bool> answered { false };
    };

    bool deliver(ReplyOutcome outcome) const
    {
        if (!m_state)
            return false;
        bool expected = false;
        if (!m_state->answered.compare_exchange_strong(expected, true))
            return false;
        if (m_state->sink)
            m_state->sink(std::move(outcome));
        return true;
    }

    std::shared_ptr<State> m_state;
};

// Returned by a body that took the reply with `CommandContext::defer()` and answers later.
struct Deferred { };

class CommandReply {
public:
    // Any value nlohmann can turn into JSON: json, ordered_json, bool, numbers, strings, nullptr.
    template <typename T>
    requires(std::constructible_from<ReplyValue, T&&> && !std::same_as<std::remove_cvref_t<T>, CommandReply>)
        CommandReply(T&& value)
        : m_state(std::in_place_index<0>, ReplyValue(std::forward<T>(value)))
    {
    }
    CommandReply(Error error)
        : m_state(std::in_place_index<1>, std::move(error))
    {
    }
    CommandReply(Deferred)
        : m_state(std::in_place_index<2>)
    {
    }
    CommandReply(Result<ReplyValue> result)
    {
        if (result.is_ok())
            m_state.emplace<0>(result.release_value());
        else
            m_state.emplace<1>(result.release_error());
    }
    CommandReply(Result<nlohmann::json> result)
    {
        if (result.is_ok())
            m_state.emplace<0>(ReplyValue(result.release_value()));
        else
            m_state.emplace<1>(result.release_error());
    }
    CommandReply(Result<void> result)
    {
        if (result.is_ok())
            m_state.emplace<0>(nullptr);
        else
            m_state.emplace<1>(result.release_error());
    }

    bool is_value() const { return m_state.index() == 0; }
    bool is_error() const { return m_state.index() == 1; }
    bool is_deferred() const { return m_state.index() == 2; }

    const ReplyValue& value() const { return std::get<0>(m_state); }
    const Error& error() const { return std::get<1>(m_state); }

    // The immediate outcome; only for a reply that is not deferred.
    ReplyOutcome take_outcome()
    {
        if (m_state.index() == 0)
            return ReplyOutcome(std::get<0>(std::move(m_state)));
        return ReplyOutcome(std::get<1>(std::move(m_state)));
    }

private:
    std::variant<ReplyValue, Error, std::monostate> m_state;
};

} // namespace orr
