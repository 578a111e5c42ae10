// Every model shown through a Loader names a view that loads and takes that model as its own: a
// misspelt path, or a path to a view written for another model, fails here and not on the panel.

#include "app_test.h"
#include "common/main_widget/board_widget/board_widget.h"
#include "common/main_widget/board_widget/widget_content.h"
#include "common/main_widget/err_widget/err_widget.h"
#include "common/main_widget/register_widget/register_widget.h"
#include "common/my_app.h"
#include "common/updater.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace nestbay {
namespace {

using testing::AppTest;

class ViewSourceTest : public AppTest {
 protected:
  ViewSourceTest() {
    prepareEngine(engine);
    QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& errors) {
      for (const QQmlError& error : errors) {
        warnings += error.toString().toStdString() + "\n";
      }
    });
  }

  // Makes the model's view as a Loader does, the model going in as an initial property; empty
  // when the view loads, holds the model and says nothing, else what went wrong.
  std::string load(ViewedModel* model) {
    warnings.clear();
    if (model->viewSource().isEmpty()) {
      return "no view source";
    }
    QQmlComponent component(&engine, model->viewSource());
    if (!component.isReady()) {
      return "does not load: " + component.errorString().toStdString();
    }
    std::unique_ptr<QObject> view(
        component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(model)}}));
    if (view == nullptr) {
      return "not made: " + component.errorString().toStdString();
    }
    if (view->property("model").value<QObject*>() != model) {
      return "the view does not hold the model";
    }
    return warnings;
  }

  QQmlEngine engine;
  std::string warnings;
};

// A model that names the view it is given.
class NamedView : public ViewedModel {
 public:
  explicit NamedView(QString path) : path_(std::move(path)) {}
  QUrl viewSource() const override { return viewUrl(path_); }

 private:
  QString path_;
};

TEST_F(ViewSourceTest, EveryContentTypeAndTheUnknownOneLoadTheirViews) {
  QStringList types = WidgetContent::types();
  ASSERT_FALSE(types.isEmpty());
  types << QStringLiteral("no such type");  // the placeholder
  for (const QString& type : types) {
    auto record = std::make_shared<DataWidget>();
    record->type = type;
    RecordHolder holder;
    holder.setRecord(record);
    std::unique_ptr<ContentView> content(WidgetContent::getWidget(&holder, nullptr));
    EXPECT_EQ(load(content.get()), "") << type.toStdString();
  }
}

TEST_F(ViewSourceTest, EveryScreenAndTheUpdateProgressLoadTheirViews) {
  ErrWidget error;
  BoardWidget board;
  RegisterWidget registration;
  UpdateProgress progress;
  const std::pair<const char*, ViewedModel*> models[] = {
      {"error", &error}, {"board", &board}, {"register", &registration}, {"update progress", &progress}};
  for (const auto& [name, model] : models) {
    EXPECT_EQ(load(model), "") << name;
  }
}

// The check above can fail: a path that names no file, and a view that takes another model.
TEST_F(ViewSourceTest, AMisspeltPathOrAnotherModelsViewFails) {
  NamedView misspelt(QStringLiteral("common/main_widget/err_widget/ErrWidgte.qml"));
  EXPECT_NE(load(&misspelt).find("does not load"), std::string::npos);
  NamedView foreign(QStringLiteral("packages/bills/ContentBills.qml"));
  EXPECT_EQ(load(&foreign), "the view does not hold the model");
}

}  // namespace
}  // namespace nestbay
