#pragma once

#include "common/data_classes/data_widget.h"
#include "common/json.h"
#include "common/main_widget/board_widget/content_view.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace nestbay {

// Between a tile and the view of its body: chooses the view once by type and is the one path for
// new records and pushed commands.
class WidgetContent : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(WidgetContentModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(nestbay::ContentView* view READ view NOTIFY viewChanged)

 public:
  explicit WidgetContent(std::shared_ptr<DataWidget> record, QObject* parent = nullptr);

  // When the tile's body is first drawn.
  void setUp();
  void updateContentData(const DataWidget& record);
  void commandReceived(const Json& command);

  RecordHolder* holder() { return &holder_; }
  ContentView* view() const { return view_; }

  // The view for the holder's record's exact "type" (one table, widget_content.cpp).
  static ContentView* getWidget(RecordHolder* holder, QObject* parent);
  // The types that have a view of their own, in the table's order.
  static QStringList types();

 Q_SIGNALS:
  void viewChanged();

 private:
  std::shared_ptr<DataWidget> record_;
  RecordHolder holder_;
  QPointer<ContentView> view_;
};

}  // namespace nestbay
