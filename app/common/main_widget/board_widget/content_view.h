#pragma once

#include "common/data_classes/data_widget.h"
#include "common/json.h"
#include "common/time_source.h"
#include "common/view_link.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace nestbay {

// Holds the record a content view draws from; putting a different record object in it tells the
// view to redraw, putting the same one in does not.
class RecordHolder : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(RecordHolderModel)
  QML_UNCREATABLE("made by the app")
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

// The "object" and "action" a pushed command's "data" names, when both are texts.
struct CommandTarget {
  QString object;
  QString action;
  const Json* data = nullptr;  // the command's "data" object
};

// What a tile's body shows: the base of every content. It holds the record holder for the view's
// whole life, starts once when its view first shows it (`start`), takes new records only from then
// on, and ends its timers and running steps when it goes (they are owned by it). Every command the
// dispatcher does not handle itself reaches every view; a view acts on its own and ignores the rest.
class ContentView : public nestbay::ViewedModel {
  Q_OBJECT
  QML_NAMED_ELEMENT(ContentViewModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(nestbay::RecordHolder* holder READ holder CONSTANT)

 public:
  explicit ContentView(RecordHolder* holder, QObject* parent = nullptr) : ViewedModel(parent), holder_(holder) {}

  // Every content is loaded into its tile by this.
  QUrl viewSource() const override = 0;

  // A new version of the widget record, after the tile applied what it handles itself. Before the
  // view has started, or when taking it fails, nothing happens and nothing is logged.
  void updateData(const DataWidget& record);
  // A pushed command; the default ignores it. Failures are the view's own to report.
  virtual void processCommand(const Json& command);
  // Fetches its data anew (the service is back after the board showed what was kept); the
  // default has nothing to fetch.
  virtual void fetchAgain() {}

  RecordHolder* holder() const { return holder_; }
  // The widget record now in the holder.
  const DataWidget& record() const { return *holder_->record(); }
  bool started() const { return started_; }

  // The command's target when its "data" is an object whose "object" and "action" are texts.
  static std::optional<CommandTarget> commandTarget(const Json& command);

 protected:
  // Once, when the view first shows it: load data, start timers.
  virtual void start() {}
  // A new record after start (see updateData).
  virtual void takeRecord(const DataWidget& /*record*/) {}

  // Timers that end with the view.
  TimeSource::TimerId after(milliseconds delay, std::function<void()> fn) {
    return nestbay::after(delay, this, std::move(fn));
  }
  TimeSource::TimerId every(milliseconds period, std::function<void()> fn) {
    return nestbay::every(period, this, std::move(fn));
  }

 private:
  void attachedChange(bool attached) override;

  RecordHolder* holder_;
  bool started_ = false;
};

// For a type the display does not know: the plain text "Content". It has no command handling, so
// every command that reaches it is a failure the tile logs.
class PlaceholderContent : public nestbay::ContentView {
  Q_OBJECT
  QML_NAMED_ELEMENT(PlaceholderContentModel)
  QML_UNCREATABLE("made by the app")

 public:
  using ContentView::ContentView;
  QUrl viewSource() const override;
  void processCommand(const Json& command) override;
};

}  // namespace nestbay
