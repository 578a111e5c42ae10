// The runner's window: hosts the engine's view as its content and hands the engine the messages of
// the top-level window.
#pragma once

#include "nestbay_engine.h"
#include "win32_window.h"

#include <string>
#include <vector>

namespace nestbay::runner {

// The engine's start-up inputs, kept alive for as long as the engine may read them.
class ProjectRecord {
 public:
  explicit ProjectRecord(const std::wstring& data_folder);
  ProjectRecord(const ProjectRecord& other);
  ProjectRecord& operator=(const ProjectRecord&) = delete;

  void setEntryArguments(std::vector<std::string> arguments);
  // The record as the engine takes it; valid while this object lives and is not changed.
  NbProjectRecord record() const;

 private:
  std::string assets_path_;
  std::string icu_data_path_;
  std::string app_library_path_;
  std::string product_version_;
  std::vector<std::string> arguments_;
  std::vector<const char*> argument_pointers_;
};

class EngineWindow : public Win32Window {
 public:
  explicit EngineWindow(const ProjectRecord& project);
  ~EngineWindow() override;

 protected:
  bool afterOpen() override;
  void beforeClose() override;
  LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;

 private:
  ProjectRecord project_;
  NbViewControllerRef view_controller_ = nullptr;
};

// Registers the self-update, screen-query and window-management plug-ins, in that order.
void registerNativePlugins(NbEngineRef engine);

}  // namespace nestbay::runner
