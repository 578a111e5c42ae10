#pragma once

namespace nestbay {

// Whether an EWMH window manager runs on the X server the application talks to. False where that
// cannot be told (built without xcb, not on X).
bool x11HasWindowManager();

}  // namespace nestbay
