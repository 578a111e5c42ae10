#pragma once

#include <QString>

#include <source_location>
#include <stdexcept>

namespace nestbay {

// An error raised by our own code. It remembers where it was raised, so the log can say where a
// failure came from without a stack-trace library.
class Error : public std::runtime_error {
 public:
  explicit Error(const QString& text, std::source_location where = std::source_location::current())
      : std::runtime_error(text.toStdString()), where_(where) {}

  const std::source_location& where() const { return where_; }

 private:
  std::source_location where_;
};

[[noreturn]] inline void fail(const QString& text, std::source_location where = std::source_location::current()) {
  throw Error(text, where);
}

}  // namespace nestbay
