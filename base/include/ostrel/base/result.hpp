// Result<T, E>: errors are values. Every fallible operation returns one.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "ostrel/base/fatal.hpp"

namespace ostrel {

namespace detail {
// Reading the side a Result does not hold is a violated invariant: a fatal
// error of the calling thread, reported at the caller's place.
inline void check_side(bool holds, const char* message, const char* file, uint32_t line) {
  if (!holds) fatal_at(message, file, line, 0);
}
inline constexpr const char* kValueOfError = "called `Result::value()` on an error";
inline constexpr const char* kErrorOfValue = "called `Result::error()` on a success";
}  // namespace detail

// The caller's file and line, filled in by default arguments (both compilers
// of the project know these built-ins, unlike std::source_location).
#define OSTREL_RESULT_CALLER const char *file = __builtin_FILE(), uint32_t line = __builtin_LINE()

// The error side of a Result, wrapped so that it can never be confused with a
// value of the same type.
template <class E>
struct Err {
  E value;
};
template <class E>
Err(E) -> Err<E>;

template <class E>
Err<std::decay_t<E>> err(E&& e) {
  return Err<std::decay_t<E>>{std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  template <class U>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::decay_t<U>, T> &&
             !std::is_same_v<std::decay_t<U>, Result>)
  Result(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}
  // Any error convertible to E converts, like a `?` with From.
  template <class F>
    requires std::is_constructible_v<E, F &&>
  Result(Err<F> e) : v_(std::in_place_index<1>, E(std::move(e.value))) {}

  bool ok() const { return v_.index() == 0; }
  bool is_err() const { return v_.index() == 1; }
  explicit operator bool() const { return ok(); }

  // Each side may be read only when the Result holds it; anything else is a
  // fatal error of the calling thread.
  T& value(OSTREL_RESULT_CALLER) & {
    detail::check_side(ok(), detail::kValueOfError, file, line);
    return *std::get_if<0>(&v_);
  }
  const T& value(OSTREL_RESULT_CALLER) const& {
    detail::check_side(ok(), detail::kValueOfError, file, line);
    return *std::get_if<0>(&v_);
  }
  T&& value(OSTREL_RESULT_CALLER) && {
    detail::check_side(ok(), detail::kValueOfError, file, line);
    return std::move(*std::get_if<0>(&v_));
  }
  E& error(OSTREL_RESULT_CALLER) & {
    detail::check_side(is_err(), detail::kErrorOfValue, file, line);
    return *std::get_if<1>(&v_);
  }
  const E& error(OSTREL_RESULT_CALLER) const& {
    detail::check_side(is_err(), detail::kErrorOfValue, file, line);
    return *std::get_if<1>(&v_);
  }
  E&& error(OSTREL_RESULT_CALLER) && {
    detail::check_side(is_err(), detail::kErrorOfValue, file, line);
    return std::move(*std::get_if<1>(&v_));
  }

  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  template <class F>
    requires std::is_constructible_v<E, F &&>
  Result(Err<F> e) : e_(E(std::move(e.value))) {}

  bool ok() const { return !e_.has_value(); }
  bool is_err() const { return e_.has_value(); }
  explicit operator bool() const { return ok(); }
  void value(OSTREL_RESULT_CALLER) const { detail::check_side(ok(), detail::kValueOfError, file, line); }
  E& error(OSTREL_RESULT_CALLER) & {
    detail::check_side(is_err(), detail::kErrorOfValue, file, line);
    return *e_;
  }
  const E& error(OSTREL_RESULT_CALLER) const& {
    detail::check_side(is_err(), detail::kErrorOfValue, file, line);
    return *e_;
  }
  E&& error(OSTREL_RESULT_CALLER) && {
    detail::check_side(is_err(), detail::kErrorOfValue, file, line);
    return std::move(*e_);
  }

 private:
  std::optional<E> e_;
};

#undef OSTREL_RESULT_CALLER

}  // namespace ostrel

// Propagates the error of a Result expression, or yields its value.
// (GNU statement expression: supported by both g++ and clang.)
#define OSTREL_TRY(expr)                                    \
  ({                                                        \
    auto ostrel_try_result_ = (expr);                       \
    if (!ostrel_try_result_.ok())                           \
      return ::ostrel::Err{std::move(ostrel_try_result_).error()}; \
    std::move(ostrel_try_result_).value();                  \
  })
