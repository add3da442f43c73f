/*
 * Turns the command line into PlayOptions and maps those options onto the playback library's
 * viewport layout. ParseOptions walks the arguments once, sends each option that takes a value
 * through ApplyValue, which dispatches to small range-checked parsers, and the first bad option or
 * value ends the parse with *error set. PlanViewports takes rectangles, angles and a draw mode
 * from playback::PlanLayout and lays the --mode overrides over them, and ViewportAt maps a pointer
 * position counted from the top onto those bottom-up rectangles. kUsage is the text main prints
 * for --help.
 */
#include "play_options.h"

#include <cmath>
#include <cstdlib>

#include "playback/view_layout.h"

namespace domeview_play {

const char* const kUsage =
    "usage: domeview-play [options] RECORDING\n"
    "\n"
    "Plays a panoramic dash-camera recording (MP4 or MPEG-TS) unwarped in a\n"
    "window of its own, through the playback engine libdomeview.\n"
    "\n"
    "  --calibration FILE   lens calibration file (.inf); by default the engine\n"
    "                       prepares one for the recording in the user's cache\n"
    "                       folder (the program folder's width-named file, or a\n"
    "                       calibration from the recording's first picture)\n"
    "  --arrangement NAME   single (default), wide, two, four (four views looking\n"
    "                       different ways) or cylinder (the unrolled 360 strip)\n"
    "  --mode M             draw mode 0..6 of every viewport in use:\n"
    "                       0 picture, 1 panorama, 2 perspective, 3 sphere,\n"
    "                       4 bowl, 5 wide perspective, 6 ring\n"
    "  --mode VP=M          draw mode of viewport VP (0..3) only\n"
    "  --logo FILE          cover the part of the sphere the lens cannot see\n"
    "                       with this picture\n"
    "  --logo-fov DEGREES   size of that cap (default: what the lens leaves)\n"
    "  --mounting N         camera mounting 0, 1 or 2 (turns the picture)\n"
    "  --face NAME          where the lens looks: up (default), down, left or\n"
    "                       right; sets the views and the mounting as the\n"
    "                       player's face buttons do\n"
    "  --size WxH           window size in pixels (default 1280x720)\n"
    "  --loop               play again from the start at the end\n"
    "  --screenshot FILE    save the window as PNG and quit\n"
    "  --after SECONDS      wait this long after the start (default 2)\n"
    "  --help               show this text\n"
    "  --version            show the version\n"
    "  --                   what follows is the recording, even if it starts\n"
    "                       with a dash\n"
    "\n"
    "An option's value may also follow an equals sign: --size=640x480.\n"
    "\n"
    "Keys in the window: space pause/resume; Left/Right one picture back or\n"
    "forward while paused, 5 s back or forward while playing; 0..6 draw mode\n"
    "of the viewport under the pointer; q or Escape quit. Drag to turn a view,\n"
    "use the wheel to zoom.\n";

namespace {

// Accepts only a whole base-10 number within [low, high]: "7" fails for 0..6 and "12x" fails on
// the *end check. Empty text needs its own test because strtol stops at once and *end would
// already be '\0'.
bool ParseInt(const std::string& text, int low, int high, int* value) {
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || parsed < low || parsed > high) return false;
  *value = static_cast<int>(parsed);
  return true;
}

// Names must match exactly, so "Four" fails.
bool ParseArrangement(const std::string& name, Arrangement* arrangement) {
  if (name == "single") return *arrangement = Arrangement::kSingle, true;
  if (name == "two") return *arrangement = Arrangement::kTwo, true;
  if (name == "four") return *arrangement = Arrangement::kFour, true;
  if (name == "cylinder") return *arrangement = Arrangement::kCylinder, true;
  if (name == "wide") return *arrangement = Arrangement::kWide, true;
  return false;
}

// "3" sets all_modes; "2=5" sets modes[2] to 5; "4=1" and "2=" fail. The viewport is limited to
// 0..3 before it indexes modes.
bool ParseMode(const std::string& text, PlayOptions* options) {
  const size_t equals = text.find('=');
  int mode = 0;
  if (equals == std::string::npos) return ParseInt(text, 0, 6, &options->all_modes);
  int vp = 0;
  if (!ParseInt(text.substr(0, equals), 0, 3, &vp) || !ParseInt(text.substr(equals + 1), 0, 6, &mode)) return false;
  options->modes[vp] = mode;
  return true;
}

// The player's faces; the engine's mounting follows the face (left and
// right share the side mounting).
bool ParseFace(const std::string& name, PlayOptions* options) {
  // The face is its index here (up 0, down 1, left 2, right 3). Because it also sets mounting,
  // whichever of --face and --mounting comes later on the line wins.
  const char* const names[] = {"up", "down", "left", "right"};
  for (int face = 0; face < 4; ++face) {
    if (name != names[face]) continue;
    options->face = face;
    options->mounting = playback::EngineMounting(face);
    return true;
  }
  return false;
}

// "640x480" gives 640 by 480, each side within 64..16384; it splits at the first 'x', so
// "640x480x2" fails on "480x2".
bool ParseSize(const std::string& text, PlayOptions* options) {
  const size_t x = text.find('x');
  return x != std::string::npos && ParseInt(text.substr(0, x), 64, 16384, &options->width) &&
         ParseInt(text.substr(x + 1), 64, 16384, &options->height);
}

// Written as !(a && b) so that "nan", which strtod accepts, fails as well: every comparison with
// NaN is false.
bool ParseSeconds(const std::string& text, double* seconds) {
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(parsed >= 0 && parsed <= 3600)) return false;
  *seconds = parsed;
  return true;
}

// One option that takes a value; false with *error set when the value is bad.
bool ApplyValue(const std::string& name, const std::string& value, PlayOptions* o, std::string* error) {
  bool ok = true;
  if (name == "--calibration") o->calibration = value;
  else if (name == "--arrangement") ok = ParseArrangement(value, &o->arrangement);
  else if (name == "--mode") ok = ParseMode(value, o);
  else if (name == "--logo") o->logo = value;
  else if (name == "--logo-fov") ok = ParseInt(value, 0, 179, &o->logo_fov);
  else if (name == "--mounting") ok = ParseInt(value, 0, 2, &o->mounting);
  else if (name == "--face") ok = ParseFace(value, o);
  else if (name == "--size") ok = ParseSize(value, o);
  else if (name == "--screenshot") o->screenshot = value;
  else if (name == "--after") ok = ParseSeconds(value, &o->after_seconds);
  else return *error = "unknown option " + name, false;
  if (!ok) *error = "invalid value for " + name + ": " + value;
  return ok;
}

// --loop, --help, -h and -- are handled by ParseOptions itself; --version is unknown here, and
// main looks for it on its own.
bool TakesValue(const std::string& name) {
  for (const char* known : {"--calibration", "--arrangement", "--mode", "--logo", "--logo-fov", "--mounting", "--face", "--size",
                            "--screenshot", "--after"}) {
    if (name == known) return true;
  }
  return false;
}

}  // namespace

std::optional<PlayOptions> ParseOptions(const std::vector<std::string>& args, bool* help, std::string* error) {
  PlayOptions options;
  *help = false;
  bool onlyRecordings = false;  // after "--" every argument is a recording
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is not an option and is taken as the recording.
    const bool isOption = !onlyRecordings && arg.size() > 1 && arg[0] == '-';
    if (isOption) {
      if (arg == "--") {
        onlyRecordings = true;
        continue;
      }
      // Returns at once, so options after --help go unchecked, while an error earlier on the line
      // is still reported instead.
      if (arg == "--help" || arg == "-h") return *help = true, std::nullopt;
      // "--name=value" or "--name value".
      const size_t equals = arg.find('=');
      // Without '=' equals is npos and the whole argument is the name; "--size=640x480" gives name
      // "--size" and value "640x480".
      const std::string name = arg.substr(0, equals);
      if (name == "--loop") {
        if (equals != std::string::npos) return *error = "--loop takes no value", std::nullopt;
        options.loop = true;
        continue;
      }
      if (!TakesValue(name)) return *error = "unknown option " + name, std::nullopt;
      std::string value;
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        // The next argument is taken even if it starts with a dash: "--calibration --loop" sets
        // the calibration to "--loop".
        value = args[++i];
      } else {
        return *error = name + " needs a value", std::nullopt;
      }
      if (!ApplyValue(name, value, &options, error)) return std::nullopt;
    } else if (options.recording.empty()) {
      options.recording = arg;
    } else {
      return *error = "more than one recording given", std::nullopt;
    }
  }
  if (options.recording.empty()) return *error = "no recording given", std::nullopt;
  return options;
}

namespace {

// Any arrangement not listed, kSingle included, gets the single layout.
int LayoutOf(Arrangement arrangement) {
  switch (arrangement) {
    case Arrangement::kWide: return playback::kLayoutWide;
    case Arrangement::kTwo: return playback::kLayoutTwo;
    case Arrangement::kFour: return playback::kLayoutFour;
    case Arrangement::kCylinder: return playback::kLayoutCylinder;
    default: return playback::kLayoutSingle;
  }
}

}  // namespace

// The player's layout code decides rectangles, draw modes and angles.
std::vector<ViewportPlan> PlanViewports(const PlayOptions& options, int w, int h) {
  const playback::LayoutPlan layout = playback::PlanLayout(LayoutOf(options.arrangement), options.face, w, h, false);
  std::vector<ViewportPlan> plan;
  for (const playback::ViewportPlan& v : layout.viewports) {
    plan.push_back({v.x, v.y, v.width, v.height, layout.drawMode, {v.angles[0], v.angles[1], v.angles[2]}});
  }
  // --mode M applies first, then --mode VP=M overrides that one viewport; a negative value means
  // unset. e.g. --mode 2 --mode 1=4 on four viewports gives modes 2, 4, 2, 2.
  for (size_t vp = 0; vp < plan.size(); ++vp) {
    if (options.all_modes >= 0) plan[vp].mode = options.all_modes;
    if (options.modes[vp] >= 0) plan[vp].mode = options.modes[vp];
  }
  return plan;
}

// up is the pointer's height above the rectangle's bottom edge: window height 720, rectangle y 0
// and height 360, pointer y 500 give up 220, inside. A point in no rectangle gives viewport 0.
int ViewportAt(const std::vector<ViewportPlan>& plan, int window_height, int x, int y) {
  for (size_t vp = 0; vp < plan.size(); ++vp) {
    const ViewportPlan& r = plan[vp];
    const int up = window_height - r.y - y;  // rectangles count from the bottom
    if (x >= r.x && x < r.x + r.width && up >= 0 && up < r.height) return static_cast<int>(vp);
  }
  return 0;
}

}  // namespace domeview_play
