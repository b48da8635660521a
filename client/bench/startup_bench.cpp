// Start-up time of the real ostrel-client: from the process start to its
// first presented frame, with the scripted test server answering and with
// nothing listening at the configured address.
//
// The program is started by the end-to-end tests' harness at code_log_level
// "trace", with the wall clock pinned to a daytime instant. Its records
// carry no time of their own: a thread of this program reads its standard
// error and output every millisecond as they grow and stamps each line with
// the time it was first seen, counted from just before the fork. The log
// has no record after the first present, so the first frame is seen from
// outside: a patch of the window where the first frame shows lawn is read
// back (XGetImage) at every poll until more than a quarter of it is no
// longer black (the window is black until the first present). Its
// resolution is the poll period (the read-back included), which is printed.
//
// Needs a display and a Vulkan driver: run it on the test rig as
//   Xvfb :99 -screen 0 1280x1024x24 &
//   . scripts/vk-env.sh build && DISPLAY=:99 build/client/ostrel_client_startup_bench [runs] [--size WxH] [--log]
// (without the validation layer; the window is 1280x720 unless --size says
// otherwise). Use the normal tree: in the sanitizer tree the harness leaves
// the wall clock unpinned, and a night sky leaves the lawn too dark to be
// seen. Prints, for each case, the median over the runs of the time
// to each start-up milestone; --log also prints every line of the first run
// with its time. With STARTUP_DEBUG set in the environment, the patch seen
// is written to first-frame.ppm.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client_process.hpp"
#include "server_thread.hpp"

namespace ostrel_client::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kDay = "2024-06-01 00:50:00";
// The window's size (--size WxH).
uint32_t g_width = 1280;
uint32_t g_height = 720;
constexpr auto kPoll = 2ms;

// Raised by SIGINT or SIGTERM: the run under way stops and the harness ends
// the program it started, instead of leaving it running.
volatile sig_atomic_t g_interrupted = 0;
void interrupt(int) { g_interrupted = 1; }

struct Line {
  double ms;
  bool out;  // standard output, else standard error
  std::string text;
};

// A growing file read from where the last read stopped, cut into lines.
class Tail {
 public:
  explicit Tail(fs::path file) : file_(std::move(file)) {}
  // The lines completed since the last call.
  std::vector<std::string> more() {
    std::ifstream in(file_, std::ios::binary);
    if (!in) return {};
    in.seekg(static_cast<std::streamoff>(offset_));
    std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    offset_ += chunk.size();
    pending_ += chunk;
    std::vector<std::string> lines;
    for (size_t nl = pending_.find('\n'); nl != std::string::npos; nl = pending_.find('\n')) {
      std::string line = pending_.substr(0, nl);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      pending_.erase(0, nl + 1);
    }
    return lines;
  }

 private:
  fs::path file_;
  size_t offset_ = 0;
  std::string pending_;
};

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// The program's window on the display: found by its _NET_WM_PID, read back
// whole once viewable.
class WindowWatch {
 public:
  WindowWatch() : display_(XOpenDisplay(nullptr)) {
    if (display_ != nullptr) pid_atom_ = XInternAtom(display_, "_NET_WM_PID", False);
  }
  ~WindowWatch() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

  // True when the window of `pid` is viewable and shows the day scene.
  bool shows_scene(pid_t pid) {
    if (window_ == 0) window_ = find(DefaultRootWindow(display_), pid);
    if (window_ == 0) return false;
    XWindowAttributes a{};
    if (XGetWindowAttributes(display_, window_, &a) == 0 || a.map_state != IsViewable) return false;
    // A patch of lawn right of the middle, below the horizon and away from
    // the chat panel: 40% of the width, 30% of the height.
    XImage* image = XGetImage(display_, window_, a.width * 55 / 100, a.height * 45 / 100,
                              static_cast<unsigned>(a.width * 40 / 100), static_cast<unsigned>(a.height * 30 / 100),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    // Until the first present the window is black. A pixel counts as drawn
    // when its brightest channel reaches 24 (of 255).
    size_t lit = 0, total = 0;
    for (int y = 0; y < image->height; y += 2) {
      for (int x = 0; x < image->width; x += 2) {
        const unsigned long p = XGetPixel(image, x, y);
        const unsigned long brightest = std::max({(p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff});
        ++total;
        if (brightest >= 24) ++lit;
      }
    }
    const bool drawn = total > 0 && lit * 4 > total;
    if (drawn && std::getenv("STARTUP_DEBUG") != nullptr) save(image, "first-frame.ppm");
    XDestroyImage(image);
    return drawn;
  }

 private:
  // The frame seen, for a person to look at (STARTUP_DEBUG set).
  static void save(XImage* image, const char* path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image->width << " " << image->height << "\n255\n";
    for (int y = 0; y < image->height; ++y) {
      for (int x = 0; x < image->width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        out.put(static_cast<char>((p >> 16) & 0xff)).put(static_cast<char>((p >> 8) & 0xff)).put(static_cast<char>(p & 0xff));
      }
    }
  }

  Window find(Window w, pid_t pid) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, w, pid_atom_, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
      const bool match = format == 32 && count == 1 && static_cast<pid_t>(*reinterpret_cast<long*>(data)) == pid;
      XFree(data);
      if (match) return w;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(display_, w, &root, &parent, &children, &n) == 0) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < n && found == 0; ++i) found = find(children[i], pid);
    if (children != nullptr) XFree(children);
    return found;
  }

  Display* display_;
  Atom pid_atom_ = None;
  Window window_ = 0;
};

struct Run {
  std::vector<Line> lines;
  std::optional<double> first_frame_ms;
  double poll_ms = 0;  // mean poll period
};

std::string config_text(const std::string& network_table) {
  std::string text = "code_log_level = \"trace\"\n";
  text += "[window]\nwidth = " + std::to_string(g_width) + "\nheight = " + std::to_string(g_height) + "\n";
  text += "[graphics.renderer]\nasset_path = \"" OSTREL_CLIENT_ASSET_DIR "\"\n";
  return text + network_table;
}

Run run_once(bool with_network, int index) {
  std::optional<ServerThread> server;
  std::string table;
  if (with_network) {
    server.emplace();
    table = server->network_table();
  } else {
    // A server's address, taken and let go: nothing listens there any more.
    ServerThread gone;
    table = gone.network_table();
  }
  ClientProcess client(std::string("startup-") + (with_network ? "net-" : "nonet-") + std::to_string(index));
  WindowWatch watch;
  Run run;
  if (!watch.ok()) {
    std::fprintf(stderr, "startup bench: cannot open the display %s\n", display_name().c_str());
    return run;
  }
  XSetErrorHandler(ignore_x_errors);
  Tail err(client.folder() / "stderr"), out(client.folder() / "stdout");

  const auto start = Clock::now();
  if (!client.start({config_text(table), kDay, {}})) return run;
  auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
  std::atomic<bool> stop{false};
  std::thread stamper([&] {
    auto stamp = [&] {
      const double at = since();
      for (std::string& l : err.more()) run.lines.push_back({at, false, std::move(l)});
      for (std::string& l : out.more()) run.lines.push_back({at, true, std::move(l)});
    };
    while (!stop.load()) {
      stamp();
      std::this_thread::sleep_for(1ms);
    }
    stamp();  // anything written up to now came before the frame was seen
  });
  size_t polls = 0;
  while (since() < 60000.0 && client.running() && g_interrupted == 0) {
    ++polls;
    if (watch.shows_scene(client.pid())) {
      run.first_frame_ms = since();
      break;
    }
    std::this_thread::sleep_for(kPoll);
  }
  run.poll_ms = since() / static_cast<double>(std::max<size_t>(polls, 1));
  stop.store(true);
  stamper.join();
  if (!run.first_frame_ms && g_interrupted == 0) {
    std::fprintf(stderr, "startup bench: no frame seen; the program's standard error:\n%s\n", client.err().c_str());
  }
  return run;  // the harness ends the program (by its pid)
}

// The milestones, in start-up order: a text of the first line that holds it.
struct Milestone {
  const char* name;
  bool out;
  const char* text;
};
const std::vector<Milestone> kMilestones = {
    {"\"ostrel-client starting up.\"", false, "ostrel-client starting up."},
    {"\"Max ambient is\" (stdout)", true, "Max ambient is"},
    {"\"Local socket bound at\"", false, "Local socket bound at"},
    {"\"All systems go...\"", false, "All systems go."},
    {"render: \"Using Graphics device:\"", false, "Using Graphics device: "},
    {"render: \"Surface format:\"", false, "Surface format: "},
    {"render: \"Present mode\"", false, "Present mode "},
};
// The memory report printed just before the first frame: its records are
// the last of the render library's memory targets.
constexpr const char* kMemoryTarget = "ostrel_render::renderer::memory";

std::optional<double> time_of(const Run& run, const Milestone& m) {
  for (const Line& l : run.lines) {
    if (l.out == m.out && l.text.find(m.text) != std::string::npos) return l.ms;
  }
  return std::nullopt;
}

std::optional<double> memory_report_end(const Run& run) {
  std::optional<double> last;
  for (const Line& l : run.lines) {
    if (!l.out && l.text.rfind(kMemoryTarget, 0) == 0) last = l.ms;
  }
  return last;
}

// The last line seen before the first frame.
std::optional<double> last_before_frame(const Run& run) {
  if (!run.first_frame_ms || run.lines.empty()) return std::nullopt;
  std::optional<double> last;
  for (const Line& l : run.lines) {
    if (l.ms <= *run.first_frame_ms) last = l.ms;
  }
  return last;
}

std::string median(std::vector<double> v) {
  if (v.empty()) return "-";
  std::sort(v.begin(), v.end());
  const double m = v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  char text[32];
  std::snprintf(text, sizeof text, "%8.1f", m);
  return text;
}

void report(const char* title, const std::vector<Run>& runs) {
  std::printf("\n%s: median of %zu runs at %ux%u, ms from the process start\n", title, runs.size(), g_width,
              g_height);
  auto row = [&](const std::string& name, auto pick) {
    std::vector<double> v;
    for (const Run& r : runs) {
      if (auto t = pick(r)) v.push_back(*t);
    }
    std::printf("  %-36s %s  (%zu of %zu runs)\n", name.c_str(), median(v).c_str(), v.size(), runs.size());
  };
  for (const Milestone& m : kMilestones) row(m.name, [&](const Run& r) { return time_of(r, m); });
  row("render: memory report (its end)", memory_report_end);
  row("last record before the first frame", last_before_frame);
  row("first presented frame (seen)", [](const Run& r) { return r.first_frame_ms; });
  row("poll period (resolution)", [](const Run& r) { return std::optional<double>(r.poll_ms); });
}

}  // namespace
}  // namespace ostrel_client::e2e

int main(int argc, char** argv) {
  using namespace ostrel_client::e2e;
  int runs = 5;
  bool log = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--log") {
      log = true;
    } else if (a == "--size" && i + 1 < argc) {
      unsigned w = 0, h = 0;
      if (std::sscanf(argv[++i], "%ux%u", &w, &h) == 2 && w > 0 && h > 0) {
        g_width = w;
        g_height = h;
      }
    } else {
      runs = std::max(1, std::atoi(argv[i]));
    }
  }
  ::signal(SIGINT, interrupt);
  ::signal(SIGTERM, interrupt);
  std::map<bool, std::vector<Run>> all;
  // Alternately, so that both cases see the same machine load.
  for (int i = 0; i < runs; ++i) {
    for (bool with_network : {true, false}) all[with_network].push_back(run_once(with_network, i));
    if (g_interrupted != 0) return 1;
  }
  if (log) {
    for (bool with_network : {true, false}) {
      std::printf("\nfirst run %s the network:\n", with_network ? "with" : "without");
      for (const Line& l : all[with_network].front().lines) {
        std::printf("%9.1f %s %s\n", l.ms, l.out ? "out" : "err", l.text.c_str());
      }
    }
  }
  report("With the network (the scripted test server answering)", all[true]);
  report("Without the network (nothing listening at the address)", all[false]);
  return 0;
}
