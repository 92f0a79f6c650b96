#pragma once
// A value or a user-facing English message: how every fallible host operation answers, so that
// failures cross into the platform layer and the page as text, never as exceptions.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vlx::context {

struct Failure {
  std::string message;
};

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure.message)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const std::string& message() const { return std::get<1>(state_); }

 private:
  std::variant<T, std::string> state_;
};

// For operations that answer nothing on success.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : message_(std::move(failure.message)) {}

  bool ok() const { return !message_.has_value(); }
  explicit operator bool() const { return ok(); }
  const std::string& message() const { return *message_; }

 private:
  std::optional<std::string> message_;
};

}  // namespace vlx::context
