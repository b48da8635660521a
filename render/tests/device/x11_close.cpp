/*
 * Opens its own connection to the default display and sends the window a WM_PROTOCOLS client
 * message naming WM_DELETE_WINDOW. It flushes so the message leaves before the connection closes,
 * and it reports only whether the display opened.
 */
#include "x11_close.hpp"

#include <X11/Xlib.h>

namespace ostrel_render::testing {

bool send_x11_close_request(uint64_t window) {
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = static_cast<::Window>(window);
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, static_cast<::Window>(window), False, NoEventMask, &e);
  XFlush(dpy);
  XCloseDisplay(dpy);
  return true;
}

}  // namespace ostrel_render::testing
