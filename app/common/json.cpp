/*
 * Builds value trees from JSON text and reads typed values out of them, raising an error that
 * names the key on a wrong type. Text runs through decode into BoundedSax, which builds the tree
 * while counting depth and finished elements. tryParse reports a refusal as a discarded value,
 * parse and parseObject raise it, and parseArrayPrefix uses the element count to save the start of
 * a damaged array.
 */
#include "common/json.h"

#include "common/error.h"

#include <QByteArray>

namespace nestbay::json {
namespace {

QString keyName(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }

// All texts go into one arg call, which fills the places in a single pass, so a "%1" inside the
// value's own text is not taken for a place.
[[noreturn]] void wrongType(const Json& value, std::string_view key, const char* wanted) {
  fail(QStringLiteral("\"%1\" must be %2, not %3 (%4)")
           .arg(keyName(key), QString::fromLatin1(wanted), QString::fromLatin1(value.type_name()),
                QString::fromStdString(value.dump()).left(80)));
}

// The library's own tree builder, with a count of open containers in front of it. Parsing is
// iterative, so only the depth of the finished value needs a bound.
class BoundedSax {
 public:
  using Dom = nlohmann::detail::json_sax_dom_parser<Json>;

  // dom_ builds straight into root, so root must outlive this object and holds the partial tree
  // after a refusal.
  explicit BoundedSax(Json& root) : dom_(root, false) {}

  bool null() { return scalar(dom_.null()); }
  bool boolean(bool v) { return scalar(dom_.boolean(v)); }
  bool number_integer(Json::number_integer_t v) { return scalar(dom_.number_integer(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return scalar(dom_.number_unsigned(v)); }
  bool number_float(Json::number_float_t v, const Json::string_t& s) { return scalar(dom_.number_float(v, s)); }
  bool string(Json::string_t& v) { return scalar(dom_.string(v)); }
  bool binary(Json::binary_t& v) { return scalar(dom_.binary(v)); }
  bool key(Json::string_t& k) { return dom_.key(k); }
  // Depth is checked before the builder sees the container, so one that is too deep never enters
  // the tree.
  bool start_object(std::size_t n) { return open() && dom_.start_object(n); }
  bool end_object() { return dom_.end_object() && close(); }
  bool start_array(std::size_t n) { return open() && dom_.start_array(n); }
  bool end_array() { return dom_.end_array() && close(); }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& ex) {
    problem = ex.what();
    return false;
  }

  std::string problem;
  // Elements of the outermost container decoded whole so far.
  std::size_t completeElements = 0;

 private:
  bool open() {
    if (depth_ >= kMaxDepth) {
      problem = "JSON nested deeper than " + std::to_string(kMaxDepth) + " levels";
      return false;
    }
    ++depth_;
    return true;
  }
  // A closed container counts as one element of its parent, so the depth drops first. In [1,[2,3]]
  // the 1 is counted at depth 1, the 2 and 3 are not, and the inner "]" brings the count to 2; the
  // outer "]" ends at depth 0 and adds nothing.
  bool close() {
    --depth_;
    return scalar(true);
  }
  bool scalar(bool ok) {
    if (depth_ == 1) {
      ++completeElements;
    }
    return ok;
  }

  Dom dom_;
  int depth_ = 0;
};

// Decodes into the SAX's root; false with the reason in `sax.problem` when the text is refused,
// leaving in the root what was built up to there.
bool decode(std::string_view utf8, BoundedSax& sax) {
  const bool ok = Json::sax_parse(utf8.begin(), utf8.end(), &sax);
  if (!ok && sax.problem.empty()) {
    sax.problem = "not a JSON text";
  }
  return ok;
}

}  // namespace

qint64 requireInteger(const Json& value, std::string_view key) {
  // Parsed non-negative integers are stored as unsigned and also answer is_number_integer, so this
  // test comes first. Otherwise 9223372036854775808 would come out negative.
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
  // The C locale applies: " 1.5 " gives 1.5, while "1,5" and an empty text are refused.
  const double number = text.trimmed().toDouble(&ok);
  if (!ok) {
    fail(QStringLiteral("\"%1\" must be a decimal number, not \"%2\"").arg(keyName(key), text));
  }
  return number;
}

// The match is exact: 1, 1.0 and "1" are true; the JSON true, "01" and " 1" are not.
bool isOne(const Json& value) {
  if (value.is_number()) {
    return value.get<double>() == 1.0;
  }
  if (value.is_string()) {
    return value.get<std::string>() == "1";
  }
  return false;
}

Json tryParse(std::string_view utf8, std::string* problem) {
  Json root;
  BoundedSax sax(root);
  if (!decode(utf8, sax)) {
    if (problem) {
      *problem = sax.problem;
    }
    return Json(Json::value_t::discarded);
  }
  return root;
}

Json parse(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  std::string problem;
  Json value = tryParse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), &problem);
  // The text "null" decodes to a null value, which is not discarded and so passes.
  if (value.is_discarded()) {
    fail(QStringLiteral("Not a JSON text: %1").arg(QString::fromStdString(problem)));
  }
  return value;
}

// `problem` must not be null; it is left alone on success, so the caller passes it in empty.
Json parseArrayPrefix(const QString& text, QString* problem) {
  const QByteArray bytes = text.toUtf8();
  Json root;
  BoundedSax sax(root);
  if (decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), sax)) {
    if (root.is_array()) {
      return root;
    }
    *problem = QStringLiteral("Expected a JSON array, got %1").arg(QString::fromLatin1(root.type_name()));
    return Json::array();
  }
  *problem = QStringLiteral("Not a JSON text: %1").arg(QString::fromStdString(sax.problem));
  if (!root.is_array()) {
    return Json::array();
  }
  // The last element is the one being decoded when the text was refused.
  Json kept = Json::array();
  // For [1,{"a":2},{"b": the root has three elements but only two were completed, so the
  // half-built object is left out. Stray text after the closing bracket costs no elements.
  for (std::size_t i = 0; i < sax.completeElements && i < root.size(); ++i) {
    kept.push_back(std::move(root[i]));
  }
  return kept;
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
