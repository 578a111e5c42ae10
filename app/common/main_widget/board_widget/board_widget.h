#pragma once

#include "common/data_classes/data_widget.h"
#include "common/json.h"
#include "common/main_widget/screen.h"
#include "common/task.h"
#include "common/view_link.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>

namespace nestbay {

class WidgetContainer;

// The tiles as the board view draws them, in drawing order. A removed tile's row goes once its
// collapse has been drawn.
class TileListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : tiles_.size(); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override { return {{Qt::UserRole, "tile"}}; }
  void append(WidgetContainer* tile);
  void remove(WidgetContainer* tile);

 private:
  QList<WidgetContainer*> tiles_;
};

// The board screen: the household's tiles on a 12 x 4 grid below the title bar, kept in step
// with the service by pushed changes and a local copy in the preference store. It also runs the
// night-mode and background-colour ticks and the minute's list-access check.
class BoardWidget : public nestbay::Screen {
  Q_OBJECT
  QML_NAMED_ELEMENT(BoardWidgetModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY backgroundColorChanged)
  // A list model; offered as a plain object because the views' type checker has no item models.
  Q_PROPERTY(QObject* tiles READ tileObjects CONSTANT)

 public:
  static constexpr auto kPrefsKey = "keyToStoreBoardWidgetsIn";
  static constexpr int kColumns = 12;
  static constexpr int kRows = 4;

  explicit BoardWidget(QObject* parent = nullptr);
  ~BoardWidget() override;
  QString kind() const override { return QStringLiteral("board"); }
  QUrl viewSource() const override {
    return viewUrl(QStringLiteral("common/main_widget/board_widget/BoardWidget.qml"));
  }

  bool saveWidgetsToPrefs(const QString& text);
  void getWidgetsFromPrefs();
  void loadWidgets(const Json& array);
  void addWidgetToStack(const DataWidget& record);
  void updateWidgets(const Json& array);
  void updateWidgetsFromServer(const Json& command);
  QList<qint64> getListsFromWidgets() const;
  Task<void> validateListAccess();
  void getUpdatedStackWidgets(const QString& answer);
  Task<void> sizeChanged();

  // Each drawing of the board with the size its area was given.
  Q_INVOKABLE void layout(qreal width, qreal height);

  // Night and colours.
  void changeBgColor(const QColor& color);
  void turnOnNightMode();
  void turnOffNightMode();
  void colorChangeTimerLoop();
  void checkForNightModeLoop();
  bool isNight() const { return night_; }

  QColor backgroundColor() const { return backgroundColor_; }
  QAbstractListModel* tiles() { return &tileModel_; }
  QObject* tileObjects() { return &tileModel_; }

 Q_SIGNALS:
  void backgroundColorChanged();

 private:
  WidgetContainer* makeTile(const DataWidget& record);
  void releaseTile(WidgetContainer* tile);
  Json stackMaps() const;

  QColor backgroundColor_;
  bool night_ = false;
  // False until this board's own tick has put its dimming on the board and the title bar: the
  // board and bar a new board finds may still carry an earlier board's night.
  bool settled_ = false;
  qreal lastWidth_ = -1;
  qreal lastHeight_ = -1;
  TileListModel tileModel_;
  QList<WidgetContainer*> ownTiles_;
};

// Rounds halves away from zero, as the grid units are.
int roundGridUnit(double value);

}  // namespace nestbay
