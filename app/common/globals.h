#pragma once

#include "common/callback_slot.h"
#include "common/data_classes/data_display.h"
#include "common/data_classes/data_widget.h"
#include "common/json.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace nestbay {

class ChannelFactory;
class MainPage;
class NestbayWebSocket;
class Prefs;
class Updater;
class WidgetContainer;

// The operations that screen objects lend the rest of the program. Each starts unfilled.
struct CallbackSlots {
  CallbackSlot<QString> changeMainWidget;
  CallbackSlot<std::function<void()>> redrawMainPage;
  CallbackSlot<> restartBoardApp;
  CallbackSlot<const DataDisplay&> loadTitleBarData;
  CallbackSlot<> spinIcon1;
  CallbackSlot<> spinIcon2;
  CallbackSlot<bool> showNightModeIcon;
  CallbackSlot<double> changeOpacity;
  CallbackSlot<QColor> changeBoardBgColor;
  CallbackSlot<const Json&> updateBoardWidgetsFromServer;  // the whole "widgets" command
  CallbackSlot<const QString&> saveBoardWidgetsToPrefs;    // JSON text of a list of widget objects
  CallbackSlot<const Json&> updateBoardWidgets;            // a list of widget objects
  CallbackSlot<const Json&> showRegisterStep2;             // the whole command
  CallbackSlot<> loadBoardWidgetsFromPrefs;
};

CallbackSlots& callbacks();

// The current display record; only "remove" replaces the object itself.
DataDisplay& displayData();
std::shared_ptr<DataDisplay> displayDataObject();
void replaceDisplayData(std::shared_ptr<DataDisplay> record);

// The one link, created at first use with the installed channel factory.
NestbayWebSocket& ws();
void setChannelFactory(ChannelFactory* factory);

Prefs& prefs();
void setPrefs(std::unique_ptr<Prefs> store);

// Reaches the page (its overlay) from anywhere; empty until the page exists.
QPointer<MainPage>& navigatorKey();

Updater* updater();
void setUpdater(Updater* driver);

std::vector<DataWidget>& widgets();
QList<WidgetContainer*>& stackList();
QString& deviceGuid();

// Drops every process-wide object and empties every slot (tests start each case from scratch).
void resetGlobals();

}  // namespace nestbay
