/*
 * Grabs the root window, or a cropped part of it, into a PNG with the import command. It converts
 * that PNG to an 8-bit binary PPM with convert, reads it into an RGB Screenshot and deletes the
 * PPM. The analysis helpers first clip a Rect to the image and then scan its pixels. They give the
 * mean colour, a count of pixels whose brightest channel reaches a level, and the rightmost column
 * or lowest row holding such a pixel. Failures return nullopt and leave the reason in the error
 * string.
 */
#include "ostrel/render/testing/screenshot.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

extern char** environ;

namespace ostrel_render::testing {

namespace fs = std::filesystem;

std::array<uint8_t, 3> Screenshot::at(uint32_t x, uint32_t y) const {
  // Pixels are stored row by row, three bytes each, and callers must pass coordinates inside the
  // image. For example, on a width of 800, (2,1) starts at (800+2)*3 = 2406.
  const size_t i = (static_cast<size_t>(y) * width + x) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

uint8_t Screenshot::max_channel(uint32_t x, uint32_t y) const {
  const auto p = at(x, y);
  return std::max({p[0], p[1], p[2]});
}

Rect Screenshot::fraction(double fx0, double fy0, double fx1, double fy1) const {
  // The casts truncate. For example, on a width of 800, fx0 0.25 and fx1 0.5 give x 200 and width
  // 200. The result may reach outside the image, which clip later handles.
  const auto x0 = static_cast<int32_t>(fx0 * width), x1 = static_cast<int32_t>(fx1 * width);
  const auto y0 = static_cast<int32_t>(fy0 * height), y1 = static_cast<int32_t>(fy1 * height);
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

Rect clip(Rect r, uint32_t width, uint32_t height) {
  // For example, Rect{-10,5,30,10} on a 20x20 image gives {0,5,20,10}. A rect wholly outside gets
  // zero width or height, so the scan loops run no times.
  const int32_t x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  const int32_t x1 = std::min(r.x + r.width, static_cast<int32_t>(width));
  const int32_t y1 = std::min(r.y + r.height, static_cast<int32_t>(height));
  return Rect{x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

std::array<double, 3> Screenshot::mean(Rect r) const {
  const Rect c = clip(r, width, height);
  std::array<double, 3> sum{0.0, 0.0, 0.0};
  for (int32_t y = c.y; y < c.y + c.height; ++y) {
    for (int32_t x = c.x; x < c.x + c.width; ++x) {
      const auto p = at(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      for (size_t k = 0; k < 3; ++k) sum[k] += p[k];
    }
  }
  const double n = static_cast<double>(c.width) * c.height;
  // A rect clipped to nothing gives n 0, and the mean is returned as all zeros.
  if (n > 0) {
    for (double& v : sum) v /= n;
  }
  return sum;
}

size_t Screenshot::count_at_least(Rect r, uint8_t level) const {
  const Rect c = clip(r, width, height);
  size_t n = 0;
  for (int32_t y = c.y; y < c.y + c.height; ++y) {
    for (int32_t x = c.x; x < c.x + c.width; ++x) {
      // A pixel counts when any one of its channels reaches the level.
      if (max_channel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) >= level) ++n;
    }
  }
  return n;
}

namespace {

std::string joined(const std::vector<std::string>& args) {
  std::string out;
  // Puts spaces only between the arguments; the result is used only in error text.
  for (const std::string& a : args) out += (out.empty() ? "" : " ") + a;
  return out;
}

// Runs the program with these arguments (no shell between, so paths are
// taken as they are); an empty text on success, else what went wrong.
std::string run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // posix_spawnp takes non-const pointers. The strings in args outlive the call, so the pointers
  // stay valid.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // The argument array must end with a null pointer.
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH and returns an error number instead of setting errno.
  if (const int e = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ); e != 0) {
    return "cannot start `" + joined(args) + "`: " + std::strerror(e);
  }
  int status = 0;
  // If a signal interrupts the wait, it is retried. Any other wait failure ends the run.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return "cannot wait for `" + joined(args) + "`: " + std::strerror(errno);
  }
  // The empty result is the success signal that callers test for.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status)) return "`" + joined(args) + "` failed with exit status " + std::to_string(WEXITSTATUS(status));
  return "`" + joined(args) + "` ended by signal " + std::to_string(WTERMSIG(status));
}

}  // namespace

std::optional<Screenshot> take_screenshot(const fs::path& png, std::string& error, const std::optional<Rect>& window) {
  std::error_code ec;
  // When the path has no parent, ec stays clear and no folder is made.
  if (png.has_parent_path()) fs::create_directories(png.parent_path(), ec);
  if (ec) {
    error = "cannot make the folder of " + png.string() + ": " + ec.message();
    return std::nullopt;
  }
  std::vector<std::string> grab = {"import", "-window", "root"};
  if (window) {
    const Rect& w = *window;
    // Builds the geometry WxH+X+Y. For example, {10,20,800,600} gives 800x600+10+20. +repage drops
    // the page offset that the crop leaves behind.
    grab.insert(grab.end(), {"-crop",
                             std::to_string(w.width) + "x" + std::to_string(w.height) + "+" + std::to_string(w.x) +
                                 "+" + std::to_string(w.y),
                             "+repage"});
  }
  grab.push_back(png.string());
  // run returns empty text on success, so any text here means a failure.
  if (error = run(grab); !error.empty()) return std::nullopt;

  fs::path ppm = png;
  // The PPM sits next to the PNG with the same stem.
  ppm.replace_extension(".ppm");
  // Forcing depth 8 makes the output meet read_ppm's check for a maximum of 255.
  if (error = run({"convert", png.string(), "-depth", "8", "ppm:" + ppm.string()}); !error.empty()) {
    return std::nullopt;
  }
  auto shot = read_ppm(ppm, error);
  // The PPM is removed whether or not parsing worked, and an error while removing it is ignored.
  fs::remove(ppm, ec);
  if (!shot) return std::nullopt;
  shot->png = png;
  // A grab whose size differs from the requested window is rejected, so no comparison runs on
  // wrongly sized pixels.
  if (window && (shot->width != static_cast<uint32_t>(window->width) ||
                 shot->height != static_cast<uint32_t>(window->height))) {
    error = "screenshot " + png.string() + " is " + std::to_string(shot->width) + "x" + std::to_string(shot->height) +
            ", the window " + std::to_string(window->width) + "x" + std::to_string(window->height);
    return std::nullopt;
  }
  return shot;
}

std::optional<Screenshot> read_ppm(const fs::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path.string();
    return std::nullopt;
  }
  std::string magic;
  uint32_t w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  // The limits bound the pixel buffer at 16384*16384*3 = 805306368 bytes.
  if (!in || magic != "P6" || max != 255 || w == 0 || h == 0 || w > 16384 || h > 16384) {
    error = "not an 8-bit binary PPM: " + path.string();
    return std::nullopt;
  }
  in.get();  // the one white-space byte before the pixels
  Screenshot s;
  s.width = w;
  s.height = h;
  s.rgb.resize(static_cast<size_t>(w) * h * 3);
  // Exactly width*height*3 bytes must follow; fewer set the stream's fail state.
  in.read(reinterpret_cast<char*>(s.rgb.data()), static_cast<std::streamsize>(s.rgb.size()));
  if (!in) {
    error = "short PPM: " + path.string();
    return std::nullopt;
  }
  return s;
}

std::optional<int32_t> rightmost_at_least(const Screenshot& image, Rect r, uint8_t level) {
  const Rect c = clip(r, image.width, image.height);
  // Columns are scanned from the right, so the first hit is the rightmost one. An empty or dark
  // area gives nullopt.
  for (int32_t x = c.x + c.width - 1; x >= c.x; --x)
    for (int32_t y = c.y; y < c.y + c.height; ++y)
      if (image.max_channel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) >= level) return x;
  return std::nullopt;
}

std::optional<int32_t> lowest_at_least(const Screenshot& image, Rect r, uint8_t level) {
  const Rect c = clip(r, image.width, image.height);
  // Rows are scanned from the bottom, so the first hit is the lowest row.
  for (int32_t y = c.y + c.height - 1; y >= c.y; --y)
    for (int32_t x = c.x; x < c.x + c.width; ++x)
      if (image.max_channel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) >= level) return y;
  return std::nullopt;
}

}  // namespace ostrel_render::testing
