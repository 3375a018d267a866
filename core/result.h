// Errors as values.
//
// Every fallible operation returns Result<T>: either its value or an Error. An Error carries a
// short English message, optionally a code that lets a caller tell one failure from the others
// without reading the text (each code is defined by the interface that reports it), and, as it
// travels up, a chain of context messages added by callers ("read transcript" → "open: No such
// file or directory"). Commands hand `message()` to the web interface unchanged; the collector
// renders the whole chain.
//
// TRY(expr) returns the error from the enclosing function; MUST(expr) aborts when there is one.
// Both rely on statement expressions (GCC and Clang).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace orr {

class Error {
public:
    Error() = default;
    explicit Error(std::string message)
        : m_message(std::move(message))
    {
    }
    Error(std::string message, std::string code)
        : m_message(std::move(message))
        , m_code(std::move(code))
    {
    }

    // The innermost message, as it was created.
    const std::string& message() const { return m_message; }
    // Empty unless the failure's interface gave it one.
    const std::string& code() const { return m_code; }
    // Context added by callers, outermost last.
    const std::vector<std::string>& context() const { return m_context; }

    // Adds a context message (the caller's view of what failed) and returns the error.
    Error&& with_context(std::string context) &&
    {
        m_context.push_back(std::move(context));
        return std::move(*this);
    }
    Error with_context(std::string context) const&
    {
        Error copy = *this;
        copy.m_context.push_back(std::move(context));
        return copy;
    }

    // "outer: inner: message", outermost context first.
    std::string chain(const char* separator = ": ") const
    {
        std::string out;
        for (auto it = m_context.rbegin(); it != m_context.rend(); ++it) {
            out += *it;
            out += separator;
        }
        out += m_message;
        return out;
    }

    bool operator==(const Error&) const = default;

private:
    std::string m_message;
    std::string m_code;
    std::vector<std::string> m_context;
};

template <typename T> class [[nodiscard]] Result {
public:
    Result(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {
    }
    Result(Error error)
        : m_state(std::in_place_index<1>, std::move(error))
    {
    }

    bool is_ok() const { return m_state.index() == 0; }
    bool is_error() const { return m_state.index() == 1; }
    explicit operator bool() const { return is_ok(); }

    T& value() &
    {
        check_value();
        return std::get<0>(m_state);
    }
    const T& value() const&
    {
        check_value();
        return std::get<0>(m_state);
    }
    T&& value() &&
    {
        check_value();
        return std::get<0>(std::move(m_state));
    }
    T release_value()
    {
        check_value();
        return std::get<0>(std::move(m_state));
    }

    const Error& error() const&
    {
        check_error();
        return std::get<1>(m_state);
    }
    Error&& error() &&
    {
        check_error();
        return std::get<1>(std::move(m_state));
    }
    Error release_error()
    {
        check_error();
        return std::get<1>(std::move(m_state));
    }

    T value_or(T fallback) const& { return is_ok() ? std::get<0>(m_state) : std::move(fallback); }

    // Adds context to an error and passes a value through.
    Result<T> context(std::string text) &&
    {
        if (is_ok())
            return std::move(*this);
        return std::get<1>(std::move(m_state)).with_context(std::move(text));
    }

private:
    void check_value() const
    {
        if (!is_ok()) {
            std::fprintf(stderr, "Result: value() on an error: %s\n", std::get<1>(m_state).chain().c_str());
            std::abort();
        }
    }
    void check_error() const
    {
        if (!is_error()) {
            std::fputs("Result: error() on a value\n", stderr);
            std::abort();
        }
    }

    std::variant<T, Error> m_state;
};

struct Unit {
    bool operator==(const Unit&) const = default;
};

template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Unit) { }
    Result(Error error)
        : m_error(std::move(error))
    {
    }

    bool is_ok() const { return !m_error.has_value(); }
    bool is_error() const { return m_error.has_value(); }
    explicit operator bool() const { return is_ok(); }

    void value() const
    {
        if (m_error) {
            std::fprintf(stderr, "Result: value() on an error: %s\n", m_error->chain().c_str());
            std::abort();
        }
    }
    void release_value() const { value(); }
    const Error& error() const&
    {
        check_error();
        return *m_error;
    }
    Error&& error() &&
    {
        check_error();
        return std::move(*m_error);
    }
    Error release_error()
    {
        check_error();
        return std::move(*m_error);
    }

    Result<void> context(std::string text) &&
    {
        if (is_ok())
            return {};
        return std::move(*m_error).with_context(std::move(text));
    }

private:
    void check_error() const
    {
        if (!m_error) {
            std::fputs("Result: error() on a value\n", stderr);
            std::abort();
        }
    }
    std::optional<Error> m_error;
};

using VoidResult = Result<void>;

} // namespace orr

#define TRY(expression)                                                                                                \
    ({                                                                                                                 \
        auto&& _orr_try = (expression);                                                                                \
        if (_orr_try.is_error())                                                                                       \
            return _orr_try.release_error();                                                                           \
        _orr_try.release_value();                                                                                      \
    })

#define MUST(expression)                                                                                               \
    ({                                                                                                                 \
        auto&& _orr_must = (expression);                                                                               \
        _orr_must.release_value();                                                                                     \
    })
