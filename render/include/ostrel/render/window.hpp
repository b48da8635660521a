// The window layer (on SDL2): the event loop that owns the window system
// connection, the one window the renderer draws into, and the events the
// input loop receives.
//
// Back end: SDL_VIDEODRIVER in the environment forces "x11" or "wayland";
// otherwise Wayland is tried first, then X11, and the event loop cannot be
// made when neither opens. Event loop and window creation belong to the main
// thread; show, hide, the size and the native handles may be used from the
// graphics thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/base/result.hpp"
#include "ostrel/render/error.hpp"
#include "ostrel/render/setup/instance.hpp"

struct SDL_Window;

namespace ostrel_render {

enum class WindowSystem : uint8_t { X11, Wayland, Other };

// One monitor of the window system, in the library's order.
struct MonitorInfo {
  std::string name;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

struct WindowOptions {
  std::string title;
  uint32_t max_width = 0;  // 0: no maximum
  uint32_t max_height = 0;
  // Size in pixels; ignored when a fullscreen monitor is given.
  std::optional<std::pair<uint32_t, uint32_t>> size;
  // Position in the monitor list; the window takes that monitor's size.
  std::optional<uint32_t> fullscreen_monitor;
  bool decorations = true;
};

// The size of a window opened with neither a size nor a monitor.
inline constexpr uint32_t kDefaultWindowWidth = 1024;
inline constexpr uint32_t kDefaultWindowHeight = 768;

// The keys the program reacts to; everything else is Other (the raw key code
// is in KeyEvent::keycode).
enum class Key : uint8_t {
  Other,
  Escape,
  W, A, S, D, Q, E,
  Up, Down, Left, Right,
  PageUp, PageDown,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool logo = false;  // the "Windows"/super key
  bool operator==(const Modifiers&) const = default;
};

struct KeyEvent {
  Key key = Key::Other;
  int32_t keycode = 0;  // SDL key code (layout-dependent virtual key)
  bool pressed = false; // false: released
  Modifiers modifiers;
};

struct WindowEvent {
  enum class Kind : uint8_t { Resized, CloseRequested, Key };
  Kind kind = Kind::CloseRequested;
  uint32_t width = 0;  // Resized: new size in pixels
  uint32_t height = 0;
  KeyEvent key;        // Key
};

// Opaque native handles for the Vulkan surface (no window-system headers
// here): Xlib Display* and Window on X11, wl_display* and wl_surface* on
// Wayland.
struct NativeHandles {
  WindowSystem system = WindowSystem::Other;
  void* display = nullptr;
  uint64_t x11_window = 0;
  void* wayland_surface = nullptr;
};

class EventLoop;

class Window {
 public:
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  WindowSystem system() const { return system_; }
  void show();
  void hide();
  bool visible() const;
  // Current drawable size in pixels.
  std::pair<uint32_t, uint32_t> size_in_pixels() const;
  // Empty handles (system Other) when the window system gives none.
  NativeHandles native_handles() const;
  // The instance extensions a Vulkan surface on this window needs, or the
  // glue's "Unsupported" error.
  ostrel::Result<std::vector<ExtensionRequirement>, SurfaceError> required_extensions() const;

  SDL_Window* sdl_window() const { return window_; }

 private:
  friend class EventLoop;
  Window(SDL_Window* w, WindowSystem s, std::shared_ptr<void> video) : window_(w), system_(s), video_(std::move(video)) {}
  SDL_Window* window_;
  WindowSystem system_;
  std::shared_ptr<void> video_;  // keeps the video subsystem up
};
using WindowRef = std::shared_ptr<Window>;

class EventLoop {
 public:
  // Opens the window system (see the file comment).
  static ostrel::Result<std::unique_ptr<EventLoop>, WindowCreationError> create();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  WindowSystem system() const { return system_; }
  // SDL's name of the back end ("x11", "wayland").
  std::string driver_name() const;
  std::vector<MonitorInfo> monitors() const;

  // A resizable window, with decorations unless asked otherwise. Hidden on
  // X11 (shown when its first frame is drawn); on Wayland shown at once, and
  // on the desktop from its first presented frame on.
  // Fullscreen on the given monitor when it exists in the list (a monitor
  // outside the list gives an ordinary window of the default size).
  ostrel::Result<WindowRef, WindowCreationError> create_window(const WindowOptions& options);

  // Delivers every pending event to `handler` and returns at once.
  void poll(const std::function<void(const WindowEvent&)>& handler);

 private:
  EventLoop(WindowSystem s, std::shared_ptr<void> video) : system_(s), video_(std::move(video)) {}
  WindowSystem system_;
  std::shared_ptr<void> video_;
};

// Pure helpers, exposed for tests.
Key key_from_keycode(int32_t keycode);
Modifiers modifiers_from_sdl(uint16_t sdl_mod);
WindowSystem window_system_from_driver(const std::string& driver);

}  // namespace ostrel_render
