#include "x11_window_manager.h"

#include <QGuiApplication>

#ifdef NESTBAY_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>
#include <string_view>
#endif

namespace nestbay {

#ifdef NESTBAY_HAVE_XCB
namespace {

std::optional<xcb_window_t> windowProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t atom) {
  xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, atom, XCB_ATOM_WINDOW, 0, 1);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
  std::optional<xcb_window_t> value;
  if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
    value = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
  }
  std::free(reply);
  return value;
}

}  // namespace

// EWMH: a window manager puts its check window in the root's _NET_SUPPORTING_WM_CHECK and the same
// id on that window. A stale root property from a window manager that has gone fails the second test.
bool x11HasWindowManager() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) {
    return false;
  }
  constexpr std::string_view kName = "_NET_SUPPORTING_WM_CHECK";
  xcb_intern_atom_reply_t* atom_reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(kName.size()), kName.data()), nullptr);
  const xcb_atom_t atom = atom_reply ? atom_reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(atom_reply);
  if (atom == XCB_ATOM_NONE) {
    return false;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (!screen) {
    return false;
  }
  const std::optional<xcb_window_t> check = windowProperty(connection, screen->root, atom);
  return check && windowProperty(connection, *check, atom) == check;
}
#else
bool x11HasWindowManager() { return false; }
#endif

}  // namespace nestbay
