#pragma once

#include "common/data_classes/data_widget.h"
#include "common/json.h"
#include "common/main_widget/board_widget/widget_content.h"
#include "common/task.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace nestbay {

// One tile on the board: a framed, coloured, rounded rectangle at its record's grid place, with
// the heading on top and the content below. It fades in when made, moves, resizes and recolours
// when its record changes, and collapses when removed.
class WidgetContainer : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(WidgetContainerModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(qreal left READ left NOTIFY geometryChanged)
  Q_PROPERTY(qreal top READ top NOTIFY geometryChanged)
  Q_PROPERTY(qreal width READ width NOTIFY geometryChanged)
  Q_PROPERTY(qreal height READ height NOTIFY geometryChanged)
  Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)
  Q_PROPERTY(QString heading READ heading NOTIFY recordChanged)
  Q_PROPERTY(qreal headingSize READ headingSize NOTIFY recordChanged)
  Q_PROPERTY(QColor headingColor READ headingColor NOTIFY recordChanged)
  Q_PROPERTY(QColor frameColor READ frameColor NOTIFY recordChanged)
  Q_PROPERTY(QColor fillColor READ fillColor NOTIFY recordChanged)
  Q_PROPERTY(int fadeDuration READ fadeDuration CONSTANT)
  Q_PROPERTY(int moveDuration READ moveDuration CONSTANT)
  Q_PROPERTY(nestbay::WidgetContent* content READ content NOTIFY contentChanged)

 public:
  static constexpr int kFadeMs = 1000;
  static constexpr int kMoveMs = 1500;

  explicit WidgetContainer(const DataWidget& record, QObject* parent = nullptr);

  // When the board first draws the tile: binds the operations below, places the tile, makes its
  // content and starts the fade-in. A second set-up keeps the first and logs why.
  Q_INVOKABLE void setUpView();

  // These need the view set up; before that they raise an error for the caller to handle.
  void updateSize();
  void updateWidgetData(const DataWidget& newRecord);
  // Collapses the tile and takes it out of the board's stack; collapseEnded follows when the
  // collapse animation is over.
  void removeWidget();

  void commandReceived(const Json& command);

  static bool isWidgetDataDifferent(const DataWidget& a, const DataWidget& b);

  const DataWidget& record() const { return *record_; }
  qreal left() const { return left_; }
  qreal top() const { return top_; }
  qreal width() const { return width_; }
  qreal height() const { return height_; }
  bool isVisible() const { return visible_; }
  bool isCollapsed() const { return collapsed_; }
  QString heading() const;
  qreal headingSize() const;
  QColor headingColor() const { return headingColor_; }
  QColor frameColor() const;
  QColor fillColor() const;
  int fadeDuration() const { return kFadeMs; }
  int moveDuration() const { return kMoveMs; }
  WidgetContent* content() const { return content_; }

 Q_SIGNALS:
  void geometryChanged();
  void visibleChanged();
  void recordChanged();
  void contentChanged();
  void collapseEnded();

 private:
  void requireView() const;
  Task<void> showWidget();
  void checkWidth(const DataWidget& newRecord);
  void checkHeight(const DataWidget& newRecord);
  void checkTop(const DataWidget& newRecord);
  void checkLeft(const DataWidget& newRecord);
  void checkColor(const DataWidget& newRecord);
  void checkTitle(const DataWidget& newRecord);

  std::shared_ptr<DataWidget> record_;
  WidgetContent* content_ = nullptr;
  bool viewSetUp_ = false;
  bool visible_ = false;
  bool collapsed_ = false;
  qreal left_ = 0;
  qreal top_ = 0;
  qreal width_ = 0;
  qreal height_ = 0;
  QColor headingColor_ = Qt::black;
};

}  // namespace nestbay
