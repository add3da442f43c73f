/*
 * Turns the domeconvert command line into an Options record, checking each value as it is read. It
 * then works out each input's output path and the views to render. ParseOptions must run first:
 * FaceNumber and ArrangeViews look names up with map at(), which throws for a face or arrangement
 * name that ParseOptions rejects. The name tables map option words onto the playback module's face
 * and layout numbers.
 */
#include "cli_options.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "convert_request.h"
#include "gps/speed_unit.h"
#include "platform/paths.h"
#include "playback/view_layout.h"

namespace domeconvert_cli {
namespace {

using AngleSet = std::array<float, 3>;

// Camera faces by name, as the player numbers them.
const std::map<std::string, int> kFaces = {
    {"up", playback::kFaceUp}, {"down", playback::kFaceDown}, {"left", playback::kFaceLeft}, {"right", playback::kFaceRight}};
// Arrangements by name: the player's layouts.
const std::map<std::string, int> kArrangements = {{"single", playback::kLayoutSingle},
                                                  {"wide", playback::kLayoutWide},
                                                  {"two", playback::kLayoutTwo},
                                                  {"four", playback::kLayoutFour},
                                                  {"cylinder", playback::kLayoutCylinder}};

// Accepts only a whole decimal number from 0 to 1000000000. "12a" fails because strtol stops
// before the end, and "-3" fails because the result is negative.
bool ParseInt(const std::string& text, int* value) {
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || parsed < 0 || parsed > 1000000000) return false;
  *value = static_cast<int>(parsed);
  return true;
}

bool ParseFloat(const std::string& text, float* value) {
  char* end = nullptr;
  const float parsed = std::strtof(text.c_str(), &end);
  // Trailing text, an empty string and an infinite or NaN result are rejected; "1.5e2" is taken as
  // 150.
  if (text.empty() || *end != '\0' || !std::isfinite(parsed)) return false;
  *value = parsed;
  return true;
}

bool ParseSize(const std::string& text, int* width, int* height) {
  // Splits at the first x or X: "1280x768" gives 1280 and 768, while "x768" fails because the
  // empty width does not parse.
  const size_t x = text.find_first_of("xX");
  return x != std::string::npos && ParseInt(text.substr(0, x), width) && ParseInt(text.substr(x + 1), height);
}

// "p,y,r" or "p,y,r;p,y,r;..."
bool ParseAngles(const std::string& text, std::vector<AngleSet>* angles) {
  std::stringstream views(text);
  std::string view;
  while (std::getline(views, view, ';')) {
    std::stringstream parts(view);
    std::string part;
    // Missing values stay zero, so "10,20" gives pitch 10, yaw 20 and roll 0; a fourth value fails
    // the list.
    AngleSet set{};
    int count = 0;
    while (std::getline(parts, part, ',')) {
      if (count == 3 || !ParseFloat(part, &set[count])) return false;
      ++count;
    }
    // An empty view, as between the two semicolons in "1,2,3;;4,5,6", fails the whole list.
    if (count == 0) return false;
    angles->push_back(set);
  }
  return !angles->empty();
}

}  // namespace

bool ParseTime(const std::string& text, ConvertTime* time) {
  int64_t ms = 0;
  if (!domeconvert::ParseClipTime(text, &ms)) return false;
  *time = domeconvert::ConvertTimeOf(ms);
  return true;
}

std::string UsageText() {
  return "usage: domeconvert [options] INPUT...\n"
         "Converts views of fisheye recordings into flat MP4 files (H.264, the recording's sound).\n"
         "  --output PATH          output file, or folder for INPUT_out.mp4 files (default: beside each input)\n"
         "  --size WxH             output picture size, even numbers (default 1280x768)\n"
         "  --arrangement NAME     single, wide, two, four or cylinder (default single)\n"
         "  --mode M               draw mode 0..6 of every view (default 2; wide 5, cylinder 6)\n"
         "  --face NAME            up, down, left or right: the player's views for that face (default up)\n"
         "  --angles P,Y,R[;...]   pitch, yaw, roll in degrees, for all views or one set per view\n"
         "  --zoom Z               near-plane zoom of every view (default: the mode's own)\n"
         "  --calibration FILE     lens calibration (default: a .inf beside the input, the one for its\n"
         "                         picture size first, else WIDTH.inf in the program folder, else one\n"
         "                         prepared from the input's first picture)\n"
         "  --from T, --to T       span to convert, seconds or [HH:]MM:SS[.mmm] (default: all); the\n"
         "                         clip keeps the sound and the GPS of its span (a GPX file beside it)\n"
         "  --bitrate KBITS        picture bit rate in kbit/s (default 10240)\n"
         "  --preset NAME          x264 preset (default veryfast)\n"
         "  --jobs N               threads per conversion (default: one per processor)\n"
         "  --overwrite            replace existing output files\n"
         "  --caption              burn in each second's date, time, speed and place from the GPS\n"
         "  --units km/h|mph       speed unit of the caption (default: the player's setting or locale)\n"
         "  --help                 this text\n"
         "  --version              the version\n"
         "A rear camera's recording (a name ending in B, OUT, EAR, B_SOS or B_CCTV) is copied flat.\n"
         "Inputs of the same name going to one folder get numbered outputs (clip_out_2.mp4).\n"
         "Exit status: 0 when every input was converted, 1 when any failed, 2 for bad options.\n";
}

namespace {

// The options listed here take their value from the next argument when written without '='. Any
// other name without '=' is reported as unknown before an argument is consumed.
bool TakesValue(const std::string& name) {
  for (const char* known : {"--output", "--size", "--arrangement", "--mode", "--face", "--angles", "--zoom",
                            "--calibration", "--from", "--to", "--bitrate", "--preset", "--jobs", "--units"}) {
    if (name == known) return true;
  }
  return false;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      o->help = true;
      continue;
    }
    if (arg == "--version") {
      o->version = true;
      continue;
    }
    if (arg == "--overwrite") {
      o->overwrite = true;
      continue;
    }
    if (arg == "--caption") {
      o->caption = true;
      continue;
    }
    // Any argument that does not start with "--" is an input file, including single-dash ones
    // other than -h.
    if (arg.rfind("--", 0) != 0) {
      o->inputs.push_back(arg);
      continue;
    }
    // Every other option takes a value, "--name value" or "--name=value".
    std::string name = arg, value;
    // With '=' the name is not checked here; an unknown name reaches the final else of the chain
    // below.
    const size_t equals = arg.find('=');
    if (equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    } else if (!TakesValue(name)) {
      // The comma expression stores the message and then returns false; every error return here
      // works this way.
      return *error = "unknown option " + name, false;
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      return *error = name + " needs a value", false;
    }
    bool ok = true;
    // Each branch parses into its Options field and sets ok. --size needs positive even numbers,
    // --mode 0 to 6, --zoom at least 0 and --bitrate above 0. For --arrangement, --face and
    // --units, the comma operator sets ok from the check and stores the text either way.
    if (name == "--output") o->output = value;
    else if (name == "--size") ok = ParseSize(value, &o->width, &o->height) && o->width % 2 == 0 && o->height % 2 == 0 && o->width > 0 && o->height > 0;
    else if (name == "--arrangement") ok = kArrangements.count(value) > 0, o->arrangement = value;
    else if (name == "--mode") ok = ParseInt(value, &o->mode) && o->mode <= 6;
    else if (name == "--face") ok = kFaces.count(value) > 0, o->face = value;
    else if (name == "--angles") ok = ParseAngles(value, &o->angles);
    else if (name == "--zoom") ok = ParseFloat(value, &o->zoom) && o->zoom >= 0;
    else if (name == "--calibration") o->calibration = value;
    else if (name == "--from") ok = ParseTime(value, &o->from);
    else if (name == "--to") ok = ParseTime(value, &o->to);
    else if (name == "--bitrate") ok = ParseInt(value, &o->bitrate) && o->bitrate > 0;
    else if (name == "--preset") o->preset = value;
    else if (name == "--jobs") ok = ParseInt(value, &o->jobs);
    else if (name == "--units") ok = gps::ParseSpeedUnit(value).has_value(), o->units = value;
    else return *error = "unknown option " + name, false;
    if (!ok) return *error = "bad value \"" + value + "\" for " + name, false;
  }
  if (!o->help && !o->version && o->inputs.empty()) return *error = "no input file given", false;
  // Converts a ConvertTime to milliseconds: 1 minute, 2 seconds and 500 ms give (1*60+2)*1000+500
  // = 62500.
  const auto ms = [](const ConvertTime& t) { return (int64_t(t.minutes) * 60 + t.seconds) * 1000 + t.milliseconds; };
  // A --to of zero skips the check. Otherwise --from 10 --to 5 is rejected, and so is an equal
  // pair.
  if (ms(o->to) > 0 && ms(o->to) <= ms(o->from)) return *error = "--to must lie after --from", false;
  return true;
}

std::string OutputPathFor(const Options& options, const std::string& input) {
  std::string name = platform::FileNameOf(input);
  const size_t dot = name.find_last_of('.');
  // Only the last extension is dropped, and not when the dot starts the name: "ride.part.MP4"
  // gives "ride.part_out.mp4" and ".clip" gives ".clip_out.mp4".
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  name += "_out.mp4";
  if (options.output.empty()) return platform::JoinPath(platform::FolderOf(input), name);
  // A trailing slash or an existing folder makes --output a folder. Anything else is one file path
  // for every input, which OutputPathsFor then numbers apart.
  const bool folder = options.output.back() == '/' || platform::FolderExists(options.output);
  return folder ? platform::JoinPath(options.output, name) : options.output;
}

namespace {

// One key for every spelling of a path ("out/x", "./out/x").
std::string PathKey(const std::string& path) {
  std::error_code error;
  // Both spellings resolve to one absolute path even when the file does not exist yet; on a
  // filesystem error the path is used as given.
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(path), error);
  return error ? path : canonical.string();
}

// "folder/name_<n>.ext"
std::string Numbered(const std::string& path, int n) {
  const std::string folder = platform::FolderOf(path), name = platform::FileNameOf(path);
  const size_t dot = name.find_last_of('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  // With no dot, or only a leading one, the extension is empty. For the name "a_out.mp4" and n 3,
  // the stem "a_out" and extension ".mp4" give "a_out_3.mp4" after the folder part.
  const std::string extension = stem.size() == name.size() ? "" : name.substr(stem.size());
  return folder + stem + "_" + std::to_string(n) + extension;
}

}  // namespace

std::vector<std::string> OutputPathsFor(const Options& options, std::vector<std::string>* renamed) {
  std::vector<std::string> outputs;
  std::map<std::string, std::string> writers;  // output key -> the input writing it
  for (const std::string& input : options.inputs) {
    const std::string wanted = OutputPathFor(options, input);
    std::string output = wanted;
    // Tries the wanted path, then _2, _3 and so on, until no earlier input writes the same key.
    // With --output out/, inputs a/clip.mp4 and b/clip.mp4 get clip_out.mp4 and clip_out_2.mp4.
    for (int n = 2; writers.count(PathKey(output)); ++n) output = Numbered(wanted, n);
    if (output != wanted) {
      // The message names the input that first took the wanted path; renamed is dereferenced here,
      // so it must not be null.
      renamed->push_back(input + ": " + writers[PathKey(wanted)] + " also writes " + wanted + ": writing " + output);
    }
    writers[PathKey(output)] = input;
    outputs.push_back(output);
  }
  return outputs;
}

// Throws std::out_of_range for a face name not in the table.
int FaceNumber(const Options& options) { return kFaces.at(options.face); }

bool ArrangeViews(const Options& o, std::vector<View>* views, std::string* error) {
  const playback::LayoutPlan plan =
      playback::PlanLayout(kArrangements.at(o.arrangement), FaceNumber(o), o.width, o.height, false);
  std::vector<std::array<int, 4>> rects;
  std::vector<AngleSet> defaults;
  for (const playback::ViewportPlan& v : plan.viewports) {
    rects.push_back({v.x, v.y, v.width, v.height});
    defaults.push_back(v.angles);
  }
  int mode = plan.drawMode;
  // A negative mode keeps the plan's draw mode; ParseOptions never stores one.
  if (o.mode >= 0) mode = o.mode;
  const std::vector<AngleSet>& angles = o.angles.empty() ? defaults : o.angles;
  // A single angle set applies to every view; otherwise there must be one per view, so two sets
  // for a plan of four viewports fail.
  if (angles.size() != 1 && angles.size() != rects.size())
    return *error = "--angles gives " + std::to_string(angles.size()) + " sets for " + std::to_string(rects.size()) +
                    " views",
           false;
  views->clear();
  for (size_t i = 0; i < rects.size(); ++i) {
    const AngleSet& a = angles.size() == 1 ? angles[0] : angles[i];
    views->push_back({mode, {a[0], a[1], a[2]}, o.zoom, rects[i][0], rects[i][1], rects[i][2], rects[i][3]});
  }
  return true;
}

}  // namespace domeconvert_cli
