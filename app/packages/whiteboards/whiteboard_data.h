#pragma once

#include "common/json.h"

#include <QRgb>
#include <QString>

#include <optional>
#include <vector>

namespace nestbay {

// One entry of a finger drawing: a vertex of a stroke ("point") or a pen setting for the strokes
// that follow ("data"), in drawing units.
struct WhiteboardPointData {
  enum class Kind { Other, Point, Data };

  QString type;
  double strokeWidth = 0;
  QRgb color = 0;  // 0xAARRGGBB
  double x = 0;
  double y = 0;

  Kind kind() const { return kind_; }
  void setType(const QString& text);

  // Keys in their order; "type" must be a text and "color" an integer. "strokeWidth", "x" and "y"
  // take a decimal text or a number written with a fraction: the companion app writes whole
  // numbers as 12.0, so a bare 12 is not one of its coordinates and is left alone.
  void loadData(const Json& object);

  bool operator==(const WhiteboardPointData& other) const {
    return type == other.type && strokeWidth == other.strokeWidth && color == other.color && x == other.x &&
           y == other.y;
  }

 private:
  Kind kind_ = Kind::Other;
};

// An empty entry ends a stroke.
using WhiteboardEntry = std::optional<WhiteboardPointData>;
using WhiteboardDrawing = std::vector<WhiteboardEntry>;

// Appends the entries of a JSON array in order: null as an empty entry, an object as a point entry.
// Anything else is an error; the entries before it stay appended.
void appendEntries(WhiteboardDrawing& drawing, const Json& array);
// The same for a text holding such an array.
void appendEntriesFromText(WhiteboardDrawing& drawing, const Json& text, std::string_view key);

// One whiteboard as fetched: a list's drawing and its owner.
struct WhiteboardData {
  static constexpr auto kUnknownPicture = "profile-unknown.webp";

  qint64 id = 0;
  qint64 listId = 0;
  WhiteboardDrawing points;
  QString name;
  QString picture = QString::fromLatin1(kUnknownPicture);
  qint64 userId = 0;

  // Keys in their order: "id", "list_id", "user_id" integers; "user" a text holding the owner's
  // object; "data" a text holding the drawing. A value of the wrong type raises an error, the keys
  // before it staying applied.
  void loadData(const Json& object);
};

// The list ids a whiteboard widget's settings name, in their order, as they stand in the text;
// empty when the text is not an object with an array "lists".
Json getListsFromVN(const QString& widgetData);

}  // namespace nestbay
