// Damaged recordings through every program that opens recordings: the
// engine (lens calibration from the first picture, Init, Play to the end),
// kestra-gps and the converter's command line. Each damaged file is made
// from a freshly generated MP4 or TS recording; each program runs as a
// process of its own under a time limit. A case passes when every program
// ends by itself (no signal, no hang) and a failure carries a text, or the
// readable part plays; a conversion either fails with a text and leaves no
// output file, or leaves one with pictures in it.

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "convert_test_support.h"
#include "samplegen/recording.h"
#include "samplegen/sample_set.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kProgramLimit = 120s;  // generous: the machine is shared; a hang is far longer

std::string ScratchPath(const std::string& name) {
  const fs::path folder = fs::path(KESTRA_SAMPLES_DIR).parent_path() / "tests" / "robustness_test" / "damaged";
  fs::create_directories(folder);
  return (folder / name).string();
}

std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  fs::remove_all(path);
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// ------------------------------------------------------------ programs

struct RunResult {
  bool hung = false;
  int status = 0;  // wait status
  std::string output;
  std::string Describe() const {
    if (hung) return "did not end within the limit\n" + output;
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status)) + "\n" + output;
    return "exit " + std::to_string(WEXITSTATUS(status)) + "\n" + output;
  }
  bool EndedByItself() const { return !hung && WIFEXITED(status); }
  int ExitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

RunResult RunWithLimit(const std::vector<std::string>& argv, const std::string& outputPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  RunResult result;
  if (spawned != 0) {
    result.status = 127 << 8;
    result.output = "cannot start " + argv[0];
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + kProgramLimit;
  while (waitpid(pid, &result.status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      result.hung = true;
      kill(pid, SIGKILL);
      waitpid(pid, &result.status, 0);
      break;
    }
    std::this_thread::sleep_for(50ms);
  }
  result.output = ReadBytes(outputPath);
  return result;
}

// ------------------------------------------------------------ source recordings

std::string Generated(const std::string& name, bool audio = true) {
  const std::string path = ScratchPath("source_" + name);
  if (fs::exists(path)) return path;
  samplegen::RecordingSpec spec;
  spec.path = path;
  spec.width = 320;
  spec.height = 240;
  spec.fps = 15;
  spec.frames = 45;
  spec.audio = audio;
  std::string error;
  EXPECT_TRUE(samplegen::WriteRecording(spec, &error)) << error;
  return path;
}

// The sound track alone, copied out of a generated recording.
std::string AudioOnly() {
  const std::string path = ScratchPath("source_audio_only.mp4");
  if (fs::exists(path)) return path;
  const std::string source = Generated("av.mp4");
  AVFormatContext* in = nullptr;
  AVFormatContext* out = nullptr;
  EXPECT_EQ(avformat_open_input(&in, source.c_str(), nullptr, nullptr), 0);
  EXPECT_GE(avformat_find_stream_info(in, nullptr), 0);
  const int audio = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  EXPECT_GE(audio, 0);
  avformat_alloc_output_context2(&out, nullptr, nullptr, path.c_str());
  AVStream* stream = avformat_new_stream(out, nullptr);
  avcodec_parameters_copy(stream->codecpar, in->streams[audio]->codecpar);
  stream->codecpar->codec_tag = 0;
  stream->time_base = in->streams[audio]->time_base;
  EXPECT_GE(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
  EXPECT_GE(avformat_write_header(out, nullptr), 0);
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(in, packet) >= 0) {
    if (packet->stream_index == audio) {
      packet->stream_index = 0;
      av_packet_rescale_ts(packet, in->streams[audio]->time_base, stream->time_base);
      av_interleaved_write_frame(out, packet);
    }
    av_packet_unref(packet);
  }
  av_write_trailer(out);
  av_packet_free(&packet);
  avio_closep(&out->pb);
  avformat_free_context(out);
  avformat_close_input(&in);
  return path;
}

// The lens of the generated recordings' picture size.
std::string Lens() {
  const std::string path = ScratchPath("lens_320x240.inf");
  if (!fs::exists(path)) {
    EXPECT_TRUE(samplegen::WriteLensCalibration(path, 320, 240));
  }
  return path;
}

// ------------------------------------------------------------ damage

// Offset and size of the first top-level box of this type; nothing when
// there is none.
std::optional<std::pair<size_t, size_t>> FindTopLevelBox(const std::string& bytes, const char* type) {
  size_t at = 0;
  while (at + 8 <= bytes.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const size_t size = (size_t{p[0]} << 24) | (size_t{p[1]} << 16) | (size_t{p[2]} << 8) | p[3];
    if (size < 8 || at + size > bytes.size()) return std::nullopt;
    if (std::memcmp(p + 4, type, 4) == 0) return std::make_pair(at, size);
    at += size;
  }
  return std::nullopt;
}

// Flips one bit in every `stride`-th byte of [begin, end): a fixed pattern,
// so a failure repeats.
void FlipBits(std::string& bytes, size_t begin, size_t end, size_t stride) {
  for (size_t i = begin; i < end && i < bytes.size(); i += stride) bytes[i] = static_cast<char>(bytes[i] ^ (1 << (i % 8)));
}

using Damage = std::function<void(const std::string& target)>;

Damage Truncated(const std::string& source, int percent) {
  return [=](const std::string& target) {
    const std::string bytes = ReadBytes(source);
    WriteBytes(target, bytes.substr(0, bytes.size() * percent / 100));
  };
}

Damage Flipped(const std::string& source, double from, double to, size_t stride) {
  return [=](const std::string& target) {
    std::string bytes = ReadBytes(source);
    FlipBits(bytes, static_cast<size_t>(bytes.size() * from), static_cast<size_t>(bytes.size() * to), stride);
    WriteBytes(target, bytes);
  };
}

// A top-level box changed in place: `change` gets the file's bytes with the
// box's offset and size.
Damage BoxChanged(const std::string& source, const char* type,
                  std::function<void(std::string&, size_t, size_t)> change) {
  return [=](const std::string& target) {
    std::string bytes = ReadBytes(source);
    const auto box = FindTopLevelBox(bytes, type);
    ASSERT_TRUE(box.has_value()) << type << " in " << source;
    change(bytes, box->first, box->second);
    WriteBytes(target, bytes);
  };
}

void ZeroContent(std::string& bytes, size_t at, size_t size) {
  std::fill(bytes.begin() + static_cast<long>(at + 8), bytes.begin() + static_cast<long>(at + size), '\0');
}

Damage Written(const std::string& content) {
  return [=](const std::string& target) { WriteBytes(target, content); };
}

Damage CopyOf(std::function<std::string()> source) {
  return [=](const std::string& target) { WriteBytes(target, ReadBytes(source())); };
}

// ------------------------------------------------------------ cases

struct DamagedCase {
  std::string name;  // also the file name made
  std::function<Damage()> make;
  // The damage leaves a playable part, which the engine must play to the
  // end and the converter convert, rather than refuse.
  bool mustPlay = false;
};

std::vector<DamagedCase> Cases() {
  const auto mp4 = [] { return Generated("av.mp4"); };
  const auto ts = [] { return Generated("av.ts"); };
  std::vector<DamagedCase> cases;
  for (const auto& [container, source] : {std::pair{"mp4", std::function<std::string()>(mp4)},
                                          std::pair{"ts", std::function<std::string()>(ts)}}) {
    const std::string ext = std::string(".") + container;
    for (int percent : {1, 50, 99}) {
      cases.push_back({"truncated_" + std::to_string(percent) + ext, [=] { return Truncated(source(), percent); }});
    }
    // In the transport stream this loses the first key picture and the
    // stream headers: playback starts at the next key picture.
    cases.push_back({"flipped_header" + ext, [=] { return Flipped(source(), 0.0, 0.02, 7); }, ext == ".ts"});
    // Damaged timestamps and sound headers among readable pictures.
    cases.push_back({"flipped_middle" + ext, [=] { return Flipped(source(), 0.45, 0.55, 13); }, true});
  }
  cases.push_back({"zeroed_moov.mp4", [=] { return BoxChanged(mp4(), "moov", ZeroContent); }});
  cases.push_back({"missing_moov.mp4", [=] {
                     return BoxChanged(mp4(), "moov", [](std::string& b, size_t at, size_t) { b.replace(at + 4, 4, "free"); });
                   }});
  cases.push_back({"flipped_moov.mp4", [=] {
                     return BoxChanged(mp4(), "moov", [](std::string& b, size_t at, size_t size) { FlipBits(b, at + 8, at + size, 5); });
                   }});
  // An intact index over pictures none of which decodes.
  cases.push_back({"zeroed_mdat.mp4", [=] { return BoxChanged(mp4(), "mdat", ZeroContent); }});
  cases.push_back({"zero_length.mp4", [] { return Written(""); }});
  cases.push_back({"text.mp4", [] { return Written("This is a shopping list, not a recording.\n"); }});
  cases.push_back({"text.ts", [] { return Written(std::string(4000, 'G')); }});
  cases.push_back({"audio_only.mp4", [] { return CopyOf(AudioOnly); }});
  cases.push_back({"folder.mp4", [] { return [](const std::string& t) { fs::remove_all(t); fs::create_directory(t); }; }});
  cases.push_back({"fifo.mp4", [] { return [](const std::string& t) { fs::remove_all(t); mkfifo(t.c_str(), 0644); }; }});
  return cases;
}

// The converter's command line on one damaged file, at a small size: it
// fails with a line naming the input and the reason, leaving no output
// (nor a part of one) behind, or it succeeds with pictures in the output.
void ExpectConvertedOrRefused(const DamagedCase& c, const std::string& path) {
  const std::string output = ScratchPath(c.name + ".converted.mp4");
  fs::remove(output);
  const RunResult converter = RunWithLimit({KESTRA_CONVERTER, "--calibration", Lens(), "--size", "160x96", "--preset",
                                            "ultrafast", "--jobs", "1", "--output", output, path},
                                           ScratchPath(c.name + ".convert.log"));
  ASSERT_TRUE(converter.EndedByItself()) << "domeconvert: " << converter.Describe();
  if (c.mustPlay) {
    EXPECT_EQ(converter.ExitCode(), 0) << "domeconvert: " << converter.Describe();
  }
  const std::vector<std::string> parts =
      converttest::FilesStartingWith(fs::path(output).parent_path().string(), fs::path(output).filename().string() + ".part");
  EXPECT_TRUE(parts.empty()) << "left behind: " << parts.front();
  if (converter.ExitCode() == 0) {
    int pictures = 0;
    converttest::ForEachPicture(output, [&](int, double, const AVFrame*) { return ++pictures, true; });
    EXPECT_GT(pictures, 0) << "a success without pictures in " << output << "\n" << converter.output;
    return;
  }
  EXPECT_EQ(converter.ExitCode(), 1) << converter.Describe();
  EXPECT_FALSE(fs::exists(output)) << "a failed conversion left " << output;
  const std::string named = "domeconvert: " + path + ": ";
  const size_t line = converter.output.find(named);
  ASSERT_NE(line, std::string::npos) << converter.output;
  const size_t reason = line + named.size();
  EXPECT_GT(converter.output.find('\n', reason), reason) << "no reason given: " << converter.output;
}

class DamagedRecording : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedRecording, EveryProgramEndsWithAnErrorOrPlaysWhatIsReadable) {
  const DamagedCase& c = GetParam();
  const std::string path = ScratchPath(c.name);
  c.make()(path);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  const RunResult engine = RunWithLimit(
      {KESTRA_DAMAGED_PLAY, path, ScratchPath(c.name + ".inf"), Lens()},
      ScratchPath(c.name + ".engine.log"));
  EXPECT_TRUE(engine.EndedByItself()) << "engine: " << engine.Describe();
  if (c.mustPlay) {
    EXPECT_EQ(engine.ExitCode(), 0) << "engine: " << engine.Describe();
  }
  if (engine.ExitCode() == 1 || engine.ExitCode() == 2) {
    // A failure names itself: a code and a text after it.
    const size_t line = engine.output.find(engine.ExitCode() == 2 ? "init: " : "play: failed ");
    ASSERT_NE(line, std::string::npos) << engine.output;
    const std::string rest = engine.output.substr(line, engine.output.find('\n', line) - line);
    EXPECT_GT(rest.find_last_not_of(' '), rest.find_last_of("0123456789")) << "no error text: " << rest;
  }

  const RunResult gps = RunWithLimit({KESTRA_GPS_TOOL, path}, ScratchPath(c.name + ".gps.log"));
  EXPECT_TRUE(gps.EndedByItself()) << "kestra-gps: " << gps.Describe();
  EXPECT_FALSE(gps.output.empty()) << "kestra-gps says nothing";

  ExpectConvertedOrRefused(c, path);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedRecording, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<DamagedCase>& param) {
                           std::string name = param.param.name;
                           for (char& ch : name) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The undamaged sources play to the end: the cases above test damage, not
// a broken pipeline.
TEST(DamagedRecordingSources, UndamagedRecordingsPlayToTheEnd) {
  for (const std::string& source : {Generated("av.mp4"), Generated("av.ts")}) {
    const RunResult engine = RunWithLimit(
        {KESTRA_DAMAGED_PLAY, source, source + ".inf", Lens()}, source + ".log");
    EXPECT_EQ(engine.ExitCode(), 0) << source << ": " << engine.Describe();
    EXPECT_NE(engine.output.find("play: ended"), std::string::npos) << engine.output;
  }
}

}  // namespace
