#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace nestbay {

class MainPage;
class NetworkPictures;

// The application root: dark theme, English (United States), and the one page, drawn into the
// engine's window.
class MyApp : public QObject {
  Q_OBJECT

 public:
  explicit MyApp(QQuickWindow* window, QObject* parent = nullptr);
  ~MyApp() override;

  MainPage* page() const { return page_; }
  QQmlEngine& engine() { return engine_; }

 private:
  // Outlives the engine it is installed on.
  std::unique_ptr<NetworkPictures> pictures_;
  QQmlEngine engine_;
  MainPage* page_;
  std::unique_ptr<QQuickItem> root_;
};

// Makes the models and views known as the module "Nestbay"; once per process.
void registerQmlTypes();
// Readies an engine for the views: the module registered and found.
void prepareEngine(QQmlEngine& engine);

}  // namespace nestbay
