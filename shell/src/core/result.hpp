/*
 * Result<T> holds either a T or an Error in one variant, with the value at index 0; Result<void>
 * holds only an optional Error. The implicit constructors let a function return a plain value or
 * Error{...} directly. Callers test ok() before calling value() or error().
 */
#pragma once
// Errors travel as values: nothing is thrown across the C callbacks of the
// platform libraries.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace morvik {

struct Error {
  std::string message;
};

template <class T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T* operator->() { return &value(); }
  T& operator*() { return value(); }
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

template <>
class Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

}  // namespace morvik
