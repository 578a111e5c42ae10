#pragma once

#include "common/json.h"

#include <QColor>
#include <QString>
#include <QStringView>
#include <QUrl>

namespace nestbay {

// What the day-list contents (bills, calendar, meals) share beyond their classes.
namespace day_list {

// Item and header backgrounds: red, green and blue each 26 darker, floored at 0; alpha kept.
QColor darkerShade(const QColor& color);

// Item order: by UTF-16 code units, smaller unit first, a prefix before the longer text. No case
// folding and no locale, so every capital letter sorts before every small one.
bool utf16Less(QStringView a, QStringView b);

// The name and picture file an item shows for a user.
struct UserNameProfile {
  QString name;
  QString profileImage;
};

// The user id of the list's owner: the first entry of the lists array whose "list" "id" is the
// list id; 0 when none is. An entry without its "list" object is an error.
qint64 listOwnerId(const Json& lists, qint64 listId);

// The "user" of the first entry that names that user, or "Unknown Name" with the unknown
// picture. A name or picture that is not a text is an error.
UserNameProfile getUserNameProfile(const Json& lists, qint64 userId);

// Where a profile picture is served: the companion web client's base address, "images/", the
// file, which stays a name inside that folder whatever it holds. The empty file name, "." and ".."
// give the empty address, drawn as the plain circle.
QUrl getProfileImage(const QString& fileName);

}  // namespace day_list
}  // namespace nestbay
