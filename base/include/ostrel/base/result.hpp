// Result<T, E>: errors are values. Every fallible operation returns one.
#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace ostrel {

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

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  E& error() & { return std::get<1>(v_); }
  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }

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
  void value() const {}
  E& error() & { return *e_; }
  const E& error() const& { return *e_; }
  E&& error() && { return std::move(*e_); }

 private:
  std::optional<E> e_;
};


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
