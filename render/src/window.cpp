/*
 * Wraps SDL's video subsystem as an event loop with windows for the Vulkan renderer.
 * EventLoop::create starts SDL video, preferring Wayland and then X11 unless SDL_VIDEODRIVER
 * forces a driver, and records which window system it got. create_window and poll work on that
 * loop, and Window exposes its native handles and the Vulkan instance extensions its window system
 * needs. The loop and every window share one video token, so the subsystem shuts down only after
 * the last of them is gone.
 */
#include "ostrel/render/window.hpp"

#include <SDL.h>

#include <cstdlib>
#include <mutex>

namespace ostrel_render {

namespace {

// The video subsystem is counted by SDL itself; this token quits it once
// when the last event loop or window lets go of it.
std::shared_ptr<void> video_token() {
  // Every copy shares one deleter, which calls SDL_QuitSubSystem once, when the last copy held by
  // the loop or a window is released.
  return std::shared_ptr<void>(reinterpret_cast<void*>(1), [](void*) { SDL_QuitSubSystem(SDL_INIT_VIDEO); });
}

bool init_video(const char* driver) {
  // The hint is set before SDL_InitSubSystem so that call tries exactly this driver; a null driver
  // leaves the hint as it is.
  if (driver != nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

}  // namespace

WindowSystem window_system_from_driver(const std::string& driver) {
  if (driver == "x11") return WindowSystem::X11;
  if (driver == "wayland") return WindowSystem::Wayland;
  return WindowSystem::Other;
}

Key key_from_keycode(int32_t keycode) {
  switch (keycode) {
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_w: return Key::W;
    case SDLK_a: return Key::A;
    case SDLK_s: return Key::S;
    case SDLK_d: return Key::D;
    case SDLK_q: return Key::Q;
    case SDLK_e: return Key::E;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_PAGEUP: return Key::PageUp;
    case SDLK_PAGEDOWN: return Key::PageDown;
    case SDLK_F1: return Key::F1;
    case SDLK_F2: return Key::F2;
    case SDLK_F3: return Key::F3;
    case SDLK_F4: return Key::F4;
    case SDLK_F5: return Key::F5;
    case SDLK_F6: return Key::F6;
    case SDLK_F7: return Key::F7;
    case SDLK_F8: return Key::F8;
    case SDLK_F9: return Key::F9;
    case SDLK_F10: return Key::F10;
    case SDLK_F11: return Key::F11;
    case SDLK_F12: return Key::F12;
    default: return Key::Other;
  }
}

Modifiers modifiers_from_sdl(uint16_t mod) {
  Modifiers m;
  m.shift = (mod & KMOD_SHIFT) != 0;
  m.ctrl = (mod & KMOD_CTRL) != 0;
  m.alt = (mod & KMOD_ALT) != 0;
  m.logo = (mod & KMOD_GUI) != 0;
  return m;
}

ostrel::Result<std::unique_ptr<EventLoop>, WindowCreationError> EventLoop::create() {
  // No OpenGL or EGL window behind our back: the surface is Vulkan's.
  SDL_SetHint(SDL_HINT_VIDEO_EXTERNAL_CONTEXT, "1");
  const char* forced = std::getenv("SDL_VIDEODRIVER");
  bool ok = false;
  // A non-empty SDL_VIDEODRIVER is left for SDL to use. Otherwise Wayland is tried, and X11 only
  // if Wayland fails; the hint is reset afterwards so the driver set for this start does not stay
  // set.
  if (forced != nullptr && forced[0] != '\0') {
    ok = init_video(nullptr);
  } else {
    ok = init_video("wayland") || init_video("x11");
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  }
  if (!ok) return ostrel::Err{WindowCreationError(std::string("no window system available: ") + SDL_GetError())};
  const char* driver = SDL_GetCurrentVideoDriver();
  // A driver name other than x11 or wayland gives WindowSystem::Other, for which
  // required_extensions later fails.
  WindowSystem system = window_system_from_driver(driver != nullptr ? driver : "");
  return std::unique_ptr<EventLoop>(new EventLoop(system, video_token()));
}

EventLoop::~EventLoop() = default;

std::string EventLoop::driver_name() const {
  const char* d = SDL_GetCurrentVideoDriver();
  return d != nullptr ? d : "";
}

std::vector<MonitorInfo> EventLoop::monitors() const {
  std::vector<MonitorInfo> out;
  int n = SDL_GetNumVideoDisplays();
  for (int i = 0; i < n; ++i) {
    SDL_Rect r{};
    // A display whose bounds SDL cannot read is left out of the list.
    if (SDL_GetDisplayBounds(i, &r) != 0) continue;
    const char* name = SDL_GetDisplayName(i);
    out.push_back({name != nullptr ? name : "", r.x, r.y, static_cast<uint32_t>(r.w), static_cast<uint32_t>(r.h)});
  }
  return out;
}

ostrel::Result<WindowRef, WindowCreationError> EventLoop::create_window(const WindowOptions& o) {
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  // On X11 the window stays hidden until the frame loop shows it with its
  // first frame. A Wayland surface shows nothing before a frame is presented
  // into it, so there it is shown at once: SDL gives a hidden Wayland window
  // no shell role, and nothing presented into it would ever reach the
  // desktop (the frame loop leaves show and hide to X11).
  if (system_ != WindowSystem::Wayland) flags |= SDL_WINDOW_HIDDEN;
  if (!o.decorations) flags |= SDL_WINDOW_BORDERLESS;
  int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
  int w = static_cast<int>(kDefaultWindowWidth), h = static_cast<int>(kDefaultWindowHeight);
  std::vector<MonitorInfo> list = monitors();
  // A valid monitor index makes a fullscreen window of that monitor's size, centered on it. An
  // out-of-range index matches neither branch and keeps the default size, since o.size is used
  // only when no monitor is requested.
  if (o.fullscreen_monitor && *o.fullscreen_monitor < list.size()) {
    const MonitorInfo& m = list[*o.fullscreen_monitor];
    flags |= SDL_WINDOW_FULLSCREEN;
    x = SDL_WINDOWPOS_CENTERED_DISPLAY(static_cast<int>(*o.fullscreen_monitor));
    y = x;
    w = static_cast<int>(m.width);
    h = static_cast<int>(m.height);
  } else if (!o.fullscreen_monitor && o.size) {
    w = static_cast<int>(o.size->first);
    h = static_cast<int>(o.size->second);
  }
  // A nonzero maximum caps the size, fullscreen included: max_width 1280 turns a 1920-wide request
  // into 1280. A maximum of 0 means no cap.
  if (o.max_width != 0 && w > static_cast<int>(o.max_width)) w = static_cast<int>(o.max_width);
  if (o.max_height != 0 && h > static_cast<int>(o.max_height)) h = static_cast<int>(o.max_height);

  SDL_Window* window = SDL_CreateWindow(o.title.c_str(), x, y, w, h, flags);
  if (window == nullptr) return ostrel::Err{WindowCreationError(std::string("window creation failed: ") + SDL_GetError())};
  // SDL also gets the maximum, so later resizes stay within it; an axis without a maximum gets
  // 65535.
  if (o.max_width != 0 || o.max_height != 0)
    SDL_SetWindowMaximumSize(window, o.max_width != 0 ? static_cast<int>(o.max_width) : 65535,
                             o.max_height != 0 ? static_cast<int>(o.max_height) : 65535);
  return WindowRef(new Window(window, system_, video_));
}

void EventLoop::poll(const std::function<void(const WindowEvent&)>& handler) {
  SDL_Event e;
  // Drains every pending event. Only close, resize and key events reach the handler, and continue
  // skips all others.
  while (SDL_PollEvent(&e) != 0) {
    WindowEvent out;
    switch (e.type) {
      case SDL_QUIT:
        out.kind = WindowEvent::Kind::CloseRequested;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          out.kind = WindowEvent::Kind::CloseRequested;
        } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          out.kind = WindowEvent::Kind::Resized;
          // The event's size is in window units, so the window's pixel size is read instead. The
          // event's values are kept if the window cannot be found.
          SDL_Window* w = SDL_GetWindowFromID(e.window.windowID);
          int pw = e.window.data1, ph = e.window.data2;
          if (w != nullptr) SDL_GetWindowSizeInPixels(w, &pw, &ph);
          out.width = static_cast<uint32_t>(pw);
          out.height = static_cast<uint32_t>(ph);
        } else {
          continue;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        out.kind = WindowEvent::Kind::Key;
        // Both the raw SDL keycode and the mapped Key are passed on, so keys mapped to Key::Other
        // can still be told apart.
        out.key.keycode = e.key.keysym.sym;
        out.key.key = key_from_keycode(e.key.keysym.sym);
        out.key.pressed = e.type == SDL_KEYDOWN;
        out.key.modifiers = modifiers_from_sdl(e.key.keysym.mod);
        break;
      case SDL_DROPFILE:
      case SDL_DROPTEXT:
        // Dropped paths and texts are not used, but SDL hands their
        // ownership to us: release them, or every drop leaks its text.
        SDL_free(e.drop.file);
        continue;
      default:
        continue;
    }
    handler(out);
  }
}

Window::~Window() {
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

void Window::show() { SDL_ShowWindow(window_); }
void Window::hide() { SDL_HideWindow(window_); }
bool Window::visible() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0; }

// Negative sizes from SDL are clamped to 0 before the unsigned cast.
std::pair<uint32_t, uint32_t> Window::size_in_pixels() const {
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window_, &w, &h);
  return {static_cast<uint32_t>(w < 0 ? 0 : w), static_cast<uint32_t>(h < 0 ? 0 : h)};
}

ostrel::Result<std::vector<ExtensionRequirement>, SurfaceError> Window::required_extensions() const {
  // Each supported system needs VK_KHR_surface plus its own surface extension, each with a minimum
  // revision. Other has no such list and gives SurfaceError::unsupported.
  switch (system_) {
    case WindowSystem::X11:
      return std::vector<ExtensionRequirement>{{"VK_KHR_surface", 25}, {"VK_KHR_xlib_surface", 6}};
    case WindowSystem::Wayland:
      return std::vector<ExtensionRequirement>{{"VK_KHR_surface", 25}, {"VK_KHR_wayland_surface", 5}};
    case WindowSystem::Other:
      break;
  }
  return ostrel::Err{SurfaceError::unsupported()};
}

}  // namespace ostrel_render
