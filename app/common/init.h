#pragma once

#include "common/task.h"

#include <QQuickWindow>

namespace nestbay {

// The program's entry steps, in order: bindings, preference store, window manager, full screen
// (not waited for), navigator key, self-update driver, and the application root in `window`.
// False, with one log line and the event loop told to end, when a setting cannot be used.
bool startProgram(QQuickWindow* window);

// Takes the window to full screen from whatever state it is in.
Task<void> goFullScreen();

}  // namespace nestbay
