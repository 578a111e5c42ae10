#include "common/json.h"

#include "common/error.h"

namespace nestbay::json {
namespace {

QString keyName(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }

[[noreturn]] void wrongType(const Json& value, std::string_view key, const char* wanted) {
  fail(QStringLiteral("\"%1\" must be %2, not %3 (%4)")
           .arg(keyName(key), QString::fromLatin1(wanted), QString::fromLatin1(value.type_name()),
                QString::fromStdString(value.dump()).left(80)));
}

}  // namespace

qint64 requireInteger(const Json& value, std::string_view key) {
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
      wrongType(value, key, "a 64-bit integer");
    }
    return static_cast<qint64>(v);
  }
  if (value.is_number_integer()) {
    return value.get<std::int64_t>();
  }
  wrongType(value, key, "an integer");
}

QString requireText(const Json& value, std::string_view key) {
  if (!value.is_string()) {
    wrongType(value, key, "a text");
  }
  return toQString(value);
}

double requireNumberText(const Json& value, std::string_view key) {
  const QString text = requireText(value, key);
  bool ok = false;
  const double number = text.trimmed().toDouble(&ok);
  if (!ok) {
    fail(QStringLiteral("\"%1\" must be a decimal number, not \"%2\"").arg(keyName(key), text));
  }
  return number;
}

bool isOne(const Json& value) {
  if (value.is_number()) {
    return value.get<double>() == 1.0;
  }
  if (value.is_string()) {
    return value.get<std::string>() == "1";
  }
  return false;
}

Json parse(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  try {
    return Json::parse(bytes.constBegin(), bytes.constEnd());
  } catch (const Json::parse_error& e) {
    fail(QStringLiteral("Not a JSON text: %1").arg(QString::fromUtf8(e.what())));
  }
}

Json parseObject(const QString& text) {
  Json value = parse(text);
  if (!value.is_object()) {
    fail(QStringLiteral("Expected a JSON object, got %1").arg(QString::fromLatin1(value.type_name())));
  }
  return value;
}

QString dump(const Json& value) { return QString::fromStdString(value.dump()); }

}  // namespace nestbay::json
