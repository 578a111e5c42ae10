/*
 * Keeps the codes of devices being paired, one map entry per device id, and moves each from a
 * step-1 code to a step-2 code to removal. Times are passed in by the caller, and expiry is tested
 * only when a code is looked up; nothing here runs on a timer.
 */
#include "pairing.h"

#include <QRandomGenerator>

namespace nestbay::service {

namespace {

// Letters and digits without those read as one another on a wall across the room
// (0/O/D, 1/I/L, 2/Z, 5/S, 8/B, 6/G, U/V).
constexpr std::string_view alphabet = "ACEFHJKMNPQRTWXY3479";

std::string describe(const PairingCode& code) { return code.code + " (valid until " + code.expiresText() + " UTC)"; }

}  // namespace

std::string PairingCode::expiresText() const {
  return expires.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

PairingCode Pairing::newCode(int length, const QDateTime& now) const {
  PairingCode made;
  // Draws again while another device holds the same code, because a lookup by code returns the
  // first device that matches. With 20 characters there are 64,000,000 codes of six and 160,000 of
  // four.
  do {
    made.code.clear();
    for (int i = 0; i < length; ++i)
      made.code += alphabet[QRandomGenerator::global()->bounded(int(alphabet.size()))];
  } while (inUse(made.code));
  QDateTime expires = now.toUTC().addSecs(m_lifetime.count());
  // Drops the milliseconds, so the time shown as text is exactly the time compared later.
  expires.setTime(QTime(expires.time().hour(), expires.time().minute(), expires.time().second()));
  made.expires = expires;
  return made;
}

bool Pairing::inUse(const std::string& code) const {
  // Expired codes count as used too, since they stay in the map until replaced or finished.
  for (const auto& [guid, codes] : m_devices) {
    if ((codes.step1 && codes.step1->code == code) || (codes.step2 && codes.step2->code == code))
      return true;
  }
  return false;
}

PairingCode Pairing::startStep1(const std::string& guid, const QDateTime& now) {
  Codes& codes = m_devices[guid];
  codes = {};  // a display asks again when its count-down ends, in step 1 or in step 2
  codes.step1 = newCode(6, now);
  return *codes.step1;
}

std::optional<PairingCode> Pairing::step1Of(const std::string& guid) const {
  const auto it = m_devices.find(guid);
  // A device in step 2 gives nothing, just like an unknown one.
  return it == m_devices.end() ? std::nullopt : it->second.step1;
}

std::string Pairing::deviceWithStep1(const std::string& code, const QDateTime& now) const {
  for (const auto& [guid, codes] : m_devices) {
    if (!codes.step1 || codes.step1->code != code)
      continue;
    // The expiry second itself is already too late. An expired code gets its own message instead
    // of being reported as unknown.
    if (now >= codes.step1->expires)
      throw PairingError("step-1 code " + describe(*codes.step1) + " has expired");
    return guid;
  }
  throw PairingError("no display shows step-1 code " + code);
}

std::string Pairing::deviceWithStep2(const std::string& code, const QDateTime& now) const {
  for (const auto& [guid, codes] : m_devices) {
    if (!codes.step2 || codes.step2->code != code)
      continue;
    if (now >= codes.step2->expires)
      throw PairingError("step-2 code " + describe(*codes.step2) + " has expired");
    return guid;
  }
  throw PairingError("no display shows step-2 code " + code);
}

PairingCode Pairing::startStep2(const std::string& guid, const QDateTime& now) {
  Codes& codes = m_devices[guid];
  // Spending step 1 first means that the same code entered again finds no device.
  codes.step1.reset();
  codes.step2 = newCode(4, now);
  return *codes.step2;
}

void Pairing::finish(const std::string& guid) { m_devices.erase(guid); }

}  // namespace nestbay::service
