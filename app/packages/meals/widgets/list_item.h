#pragma once

#include "packages/common/day_list/list_item.h"
#include "packages/common/text_updater.h"
#include "packages/meals/data_meal.h"

#include <QColor>
#include <QString>

#include <array>
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// One meal list on one day: its owner's picture and name, and three lines, breakfast, lunch and
// dinner, each with that day's meal of the category. It keeps its own copy of the list's meals of
// the day; pushed meal commands change it in place.
class MealListItem : public nestbay::ListItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(MealListItemModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(QString name READ shownName NOTIFY nameChanged)
  Q_PROPERTY(nestbay::TextUpdater* breakfast READ breakfast NOTIFY linesChanged)
  Q_PROPERTY(nestbay::TextUpdater* lunch READ lunch NOTIFY linesChanged)
  Q_PROPERTY(nestbay::TextUpdater* dinner READ dinner NOTIFY linesChanged)

 public:
  static constexpr int kLineLength = 15;  // the prefix counts
  // The view elides the name to its room; nothing longer than this reaches its layout.
  static constexpr int kShownNameLength = 200;

  MealListItem(qint64 listId, Json meals, QString pictureFile, QString name, QColor backgroundColor, QColor textColor,
               QObject* parent = nullptr);

  qint64 listId() const { return listId_; }
  const Json& meals() const { return meals_; }
  QString name() const { return name_; }
  QString shownName() const;
  QString pictureFile() const { return pictureFile_; }
  // The meal of a category's line (1, 2, 3).
  const DataMeal& slot(qint64 category) const { return slots_.at(static_cast<std::size_t>(category - 1)); }
  TextUpdater* breakfast() const { return lines_[0].text; }
  TextUpdater* lunch() const { return lines_[1].text; }
  TextUpdater* dinner() const { return lines_[2].text; }
  // The identity of a category's line: a new identity is a new line, which fades in from empty.
  QString lineIdentity(qint64 category) const { return lines_.at(static_cast<std::size_t>(category - 1)).identity; }

  // A meal of this list and day came in.
  void add(const Json& meal);
  // A meal changed: the copy with the same id and date is replaced, and its category's line shows it.
  void update(const Json& meal);
  // A meal went: its copies leave and its category's line (if it names one) is emptied.
  void remove(const DataMeal& meal);
  // A meal moved to another day: its copies leave and the line showing it is emptied.
  void dropMeal(qint64 id);

  // The day list has checked that the user owns this item's list.
  void userNameChanged(qint64 userId, const QString& name) override;
  void userPictureChanged(qint64 userId, const QString& picture) override;

  // Takes the list, meals, colours and lines of the item read in its place; keeps its name, picture
  // and open state.
  void takeOver(const ListItem& newer) override;
  qint64 recordUserId() const override { return 0; }
  qint64 recordListId() const override { return listId_; }

 Q_SIGNALS:
  void nameChanged();
  void linesChanged();

 protected:
  void drawOwner() override;
  void drawRecord() override;

 private:
  struct Line {
    TextUpdater* text = nullptr;
    QString identity;
  };

  DataMeal* slotFor(qint64 category);

  qint64 listId_;
  Json meals_;
  QString pictureFile_;
  QString name_;
  std::array<DataMeal, 3> slots_;
  std::array<Line, 3> lines_;
};

}  // namespace nestbay
