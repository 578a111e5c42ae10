#pragma once

#include "common/data_classes/data_widget.h"
#include "common/json.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace nestbay {

// Holds the record a content view draws from; putting a different record object in it tells the
// view to redraw, putting the same one in does not.
class RecordHolder : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString color READ color NOTIFY recordChanged)
  // The colour text on the tile's body is drawn in.
  Q_PROPERTY(QColor textColor READ textColor NOTIFY recordChanged)

 public:
  RecordHolder() : record_(std::make_shared<DataWidget>()) {}

  const std::shared_ptr<DataWidget>& record() const { return record_; }
  void setRecord(std::shared_ptr<DataWidget> record);
  QString color() const { return record_->color; }
  QColor textColor() const;

 Q_SIGNALS:
  void recordChanged();

 private:
  std::shared_ptr<DataWidget> record_;
};

// What a tile's body shows. Each kind of content offers this; views receive every command that
// the dispatcher does not handle itself and ignore what is not theirs.
class ContentView : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString viewName READ viewName CONSTANT)
  Q_PROPERTY(nestbay::RecordHolder* holder READ holder CONSTANT)

 public:
  explicit ContentView(RecordHolder* holder, QObject* parent = nullptr) : QObject(parent), holder_(holder) {}

  // The QML file that draws it.
  virtual QString viewName() const = 0;
  virtual void updateData(const DataWidget& record) = 0;
  virtual void processCommand(const Json& command) = 0;

  RecordHolder* holder() const { return holder_; }

 private:
  RecordHolder* holder_;
};

// For a type the display does not know: the plain text "Content", and no commands.
class PlaceholderContent : public ContentView {
  Q_OBJECT

 public:
  using ContentView::ContentView;
  QString viewName() const override { return QStringLiteral("PlaceholderContent.qml"); }
  void updateData(const DataWidget& record) override;
  void processCommand(const Json& command) override;
};

// Between a tile and the view of its body: chooses the view once by type and is the one path for
// new records and pushed commands.
class WidgetContent : public QObject {
  Q_OBJECT
  Q_PROPERTY(nestbay::ContentView* view READ view NOTIFY viewChanged)

 public:
  explicit WidgetContent(std::shared_ptr<DataWidget> record, QObject* parent = nullptr);

  // When the tile's body is first drawn.
  void setUp();
  void updateContentData(const DataWidget& record);
  void commandReceived(const Json& command);

  RecordHolder* holder() { return &holder_; }
  ContentView* view() const { return view_; }

  // The view for a record's exact "type".
  static ContentView* getWidget(RecordHolder* holder, QObject* parent);

 Q_SIGNALS:
  void viewChanged();

 private:
  std::shared_ptr<DataWidget> record_;
  RecordHolder holder_;
  QPointer<ContentView> view_;
};

}  // namespace nestbay
