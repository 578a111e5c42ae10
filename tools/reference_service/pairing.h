#pragma once

#include <QDateTime>

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace nestbay::service {

// A code the operator entered that pairs nothing: unknown, or past its time.
struct PairingError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct PairingCode {
  std::string code;
  QDateTime expires;  // UTC, whole seconds: what the display counts down to is what holds

  // "YYYY-MM-DD HH:MM:SS", UTC without a zone, as the display reads it.
  std::string expiresText() const;
};

// The two-step code exchange that makes a device one of the household's displays: the display
// shows a step-1 code, the companion app enters it, the display is sent a step-2 code, and the
// app enters that one too. A device holds at most one live code at a time.
class Pairing {
 public:
  explicit Pairing(std::chrono::seconds lifetime) : m_lifetime(lifetime) {}

  // A fresh step-1 code for the device; whatever code it had before stops counting.
  PairingCode startStep1(const std::string& guid, const QDateTime& now);
  std::optional<PairingCode> step1Of(const std::string& guid) const;

  // The device that shows `code` as its step-1 (or step-2) code; throws PairingError.
  std::string deviceWithStep1(const std::string& code, const QDateTime& now) const;
  std::string deviceWithStep2(const std::string& code, const QDateTime& now) const;

  // Spends the device's step-1 code and gives it a step-2 code.
  PairingCode startStep2(const std::string& guid, const QDateTime& now);
  // The device is paired: its codes are spent.
  void finish(const std::string& guid);

 private:
  struct Codes {
    std::optional<PairingCode> step1;
    std::optional<PairingCode> step2;
  };

  PairingCode newCode(int length, const QDateTime& now) const;
  bool inUse(const std::string& code) const;

  std::chrono::seconds m_lifetime;
  std::map<std::string, Codes> m_devices;
};

}  // namespace nestbay::service
