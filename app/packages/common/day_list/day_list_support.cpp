/*
 * Turns colours, texts and the service's JSON into what day lists draw, with functions that keep
 * no state of their own; an entry without its inner object is an error in the owner lookup but is
 * passed over in the name lookup.
 */
#include "packages/common/day_list/day_list_support.h"

#include "common/error.h"
#include "common/settings.h"

namespace nestbay::day_list {

QColor darkerShade(const QColor& color) {
  const QRgb rgba = color.rgba();
  // Floored because a channel under 26 would go negative: 200 becomes 174, 20 becomes 0.
  auto down = [](int channel) { return std::max(channel - 26, 0); };
  return QColor::fromRgba(qRgba(down(qRed(rgba)), down(qGreen(rgba)), down(qBlue(rgba)), qAlpha(rgba)));
}

bool utf16Less(QStringView a, QStringView b) {
  const qsizetype common = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < common; ++i) {
    if (a[i].unicode() != b[i].unicode()) {
      // The first unit that differs decides, so "Z" (0x5A) comes before "a" (0x61) whatever
      // follows them.
      return a[i].unicode() < b[i].unicode();
    }
  }
  return a.size() < b.size();
}

qint64 listOwnerId(const Json& lists, qint64 listId) {
  if (!lists.is_array()) {
    fail(QStringLiteral("\"lists\" must be an array"));
  }
  for (const Json& entry : lists) {
    const auto list = entry.is_object() ? entry.find("list") : entry.end();
    if (!entry.is_object() || list == entry.end() || !list->is_object()) {
      fail(QStringLiteral("A lists entry has no \"list\" object"));
    }
    const auto id = list->find("id");
    // An id that is not an integer is passed over, and the search ends at the first match, so
    // entries after it are not checked.
    if (id != list->end() && id->is_number_integer() && json::requireInteger(*id, "id") == listId) {
      return json::requireInteger(list->value("user_id", Json()), "user_id");
    }
  }
  return 0;
}

UserNameProfile getUserNameProfile(const Json& lists, qint64 userId) {
  if (lists.is_array()) {
    for (const Json& entry : lists) {
      if (!entry.is_object()) {
        continue;
      }
      const auto user = entry.find("user");
      if (user == entry.end() || !user->is_object()) {
        continue;
      }
      const auto id = user->find("id");
      if (id != user->end() && id->is_number_integer() && json::requireInteger(*id, "id") == userId) {
        return {json::requireText(user->value("name", Json()), "name"),
                json::requireText(user->value("profile_image", Json()), "profile_image")};
      }
    }
  }
  return {QStringLiteral("Unknown Name"), QStringLiteral("profile-unknown.webp")};
}

QUrl getProfileImage(const QString& fileName) {
  // The file name comes from the service: it names a picture in the images folder and nothing
  // else, so it is one encoded path segment ("a/b?c" stays a name) and never "." or "..".
  if (fileName.isEmpty() || fileName == QStringLiteral(".") || fileName == QStringLiteral("..")) {
    return {};
  }
  // Percent-encoding leaves dots as they are, hence the check above. "a/b?c" becomes "a%2Fb%3Fc",
  // which is plain ASCII, so Latin-1 loses nothing.
  const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(fileName));
  return QUrl(settings().clientBaseUrl + QStringLiteral("images/") + segment, QUrl::StrictMode);
}

}  // namespace nestbay::day_list
