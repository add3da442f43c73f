// The converter object through its exported interface: a finished run
// gives a playable MP4 with sound in step; stops and failures leave no
// file and a text; the operations keep their promises in every state.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <samplegen/frame_renderer.h>
#include <samplegen/recording.h>

#include <chrono>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "convert_test_support.h"
#include "platform/paths.h"

using namespace converttest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Frame rate of the recordings. Picture n carries code n, so source second s begins at code s *
// 30.
constexpr int kFps = 30;

// Removes anything at the path, so the test sees only what this run writes.
std::string Fresh(const std::string& name) {
  const std::string path = ScratchPath(name);
  fs::remove(path);
  return path;
}

// True when no name in the output's folder starts with the output's file name plus ".part". The
// tests use it to check that no unfinished file is left behind.
bool NoPartialFiles(const std::string& output) {
  return FilesStartingWith(platform::FolderOf(output), platform::FileNameOf(output) + ".part").empty();
}

// The same recording in the containers cameras write, and with a sound
// codec MP4 cannot hold (converted to AAC instead of copied).
std::string SyncSource(const std::string& kind) {
  // mp4 and ts are made by Recording once per run. The Matroska copy with PCM sound is made by
  // ffmpeg only while absent, and the caller's fs::exists check reports it if ffmpeg wrote
  // nothing.
  const std::string mp4 = Recording("sync.mp4", 640, 480, 3.0);
  if (kind == "mp4") return mp4;
  if (kind == "ts") return Recording("sync.ts", 640, 480, 3.0);
  const std::string mkv = ScratchPath("sync_pcm.mkv");
  if (!fs::exists(mkv))
    std::system(("ffmpeg -v error -y -i '" + mp4 + "' -c:v copy -c:a pcm_s16le '" + mkv + "'").c_str());
  return mkv;
}

TEST(Converter, WholeViewKeepsEveryPictureAndSoundInStep) {
  for (const std::string kind : {"mp4", "ts", "pcm"}) {
    SCOPED_TRACE(kind);
    // Draw mode 0 at the recording's own size shows the picture unchanged,
    // so the frame codes can be read back from the output.
    const std::string source = SyncSource(kind);
    ASSERT_TRUE(fs::exists(source));
    const std::string output = Fresh("sync_" + kind + "_out.mp4");
    Params params(source, LensFile(640, 480), output, 640, 480);
    // One mode-0 viewport covering the whole 640 x 480 output.
    params.AddView(0, 0, 0, 0, 0, 0, 640, 480);
    ASSERT_EQ(ConvertAll(params), "");

    // Output time of each code, -1 until that code is seen: 90 slots for 3 s at 30 fps.
    std::vector<double> code_times(3 * kFps, -1);
    int pictures = 0, unreadable = 0;
    ASSERT_TRUE(ForEachPicture(output, [&](int index, double seconds, const AVFrame* f) {
      const int code = samplegen::ReadFrameCode(f->data[0], f->linesize[0], f->width, f->height);
      // A picture counts as unreadable when its code differs from its index, so a dropped, doubled
      // or reordered picture fails as well.
      if (code != index) ++unreadable;
      if (code >= 0 && code < int(code_times.size())) code_times[code] = seconds;
      ++pictures;
      return true;
    }));
    EXPECT_EQ(pictures, 3 * kFps);
    EXPECT_EQ(unreadable, 0) << "pictures out of order, lost or unreadable";

    const Sound sound = DecodeSound(output);
    ASSERT_GT(sound.rate, 0) << "the output has no sound";
    // More than 2.5 s of sound: over 120000 samples at 48000 Hz.
    EXPECT_GT(sound.samples.size(), size_t(sound.rate) * 5 / 2);
    // Seconds 1 and 2 each have a tone before and after their start. The change must fall within
    // one picture of that second's first picture.
    for (int second = 1; second <= 2; ++second) {
      ASSERT_GE(code_times[second * kFps], 0);
      EXPECT_NEAR(ToneChange(sound, second, code_times[second * kFps]), code_times[second * kFps], 1.0 / kFps)
          << "the tone of second " << second << " starts away from its picture";
    }
  }
}

TEST(Converter, RangeStartsAtTheAskedTimeWithSoundInStep) {
  const std::string source = Recording("sync.mp4", 640, 480, 3.0);
  const std::string output = Fresh("range_out.mp4");
  Params params(source, LensFile(640, 480), output, 640, 480);
  params.AddView(0, 0, 0, 0, 0, 0, 640, 480);
  Converter converter(CreateDomeconvert());
  ASSERT_EQ(Prepare(*converter, params.get()), 0) << converter->GetErrorText();
  // A range ending before its start is refused, and so is one starting past the 3 s source.
  // Neither starts a run, since the next Convert must still succeed.
  EXPECT_NE(converter->Convert({0, 2, 0}, {0, 1, 0}), 0) << "an end before the start";
  EXPECT_NE(converter->Convert({0, 5, 0}, {0, 0, 0}), 0) << "a start beyond the source";
  // From 1.000 s to 2.500 s: 1.5 s, which is 45 pictures at 30 fps.
  ASSERT_EQ(converter->Convert({0, 1, 0}, {0, 2, 500}), 0) << converter->GetErrorText();
  while (converter->IsBusy()) std::this_thread::sleep_for(20ms);
  ConvertProgress progress{};
  ASSERT_EQ(converter->GetProgress(&progress), 0);
  EXPECT_FLOAT_EQ(progress.percent, 100.0f);
  EXPECT_EQ(progress.frames_done, kFps * 3 / 2);
  // With the run done, no time remains.
  EXPECT_EQ(progress.remaining_minutes * 60 + progress.remaining_seconds, 0);
  ASSERT_EQ(converter->Finish(), 0) << converter->GetErrorText();
  int first_code = -1, pictures = 0;
  double first_time = -1, second_two = -1;
  ForEachPicture(output, [&](int index, double seconds, const AVFrame* f) {
    const int code = samplegen::ReadFrameCode(f->data[0], f->linesize[0], f->width, f->height);
    // Output times start at 0 whatever the start of the range.
    if (index == 0) first_code = code, first_time = seconds;
    if (code == 2 * kFps) second_two = seconds;
    ++pictures;
    return true;
  });
  EXPECT_EQ(first_code, kFps);  // the picture of 1.000 s
  EXPECT_NEAR(first_time, 0.0, 1e-6);
  EXPECT_EQ(pictures, kFps * 3 / 2);
  // Source second 2 lies 1 s after the start of the range, so its picture falls at 1 s in the
  // output.
  ASSERT_NEAR(second_two, 1.0, 1e-3);
  // The tone of source second 2 begins with its picture, 1 s into the output.
  EXPECT_NEAR(ToneChange(DecodeSound(output), 2, 1.0), second_two, 1.0 / kFps);
}

TEST(Converter, ASecondRunOfOnePreparationConvertsItsOwnRange) {
  const std::string source = Recording("sync.mp4", 640, 480, 3.0);
  const std::string output = Fresh("twice_out.mp4");
  Params params(source, LensFile(640, 480), output, 640, 480);
  params.AddView(0, 0, 0, 0, 0, 0, 640, 480);
  Converter converter(CreateDomeconvert());
  ASSERT_EQ(Prepare(*converter, params.get()), 0) << converter->GetErrorText();
  for (const ConvertTime& start : {ConvertTime{0, 2, 0}, ConvertTime{0, 0, 0}}) {
    ASSERT_EQ(converter->Convert(start, {0, 0, 0}), 0) << converter->GetErrorText();
    while (converter->IsBusy()) std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(converter->Finish(), 0) << converter->GetErrorText();
  int first_code = -1, pictures = 0;
  ForEachPicture(output, [&](int index, double, const AVFrame* f) {
    if (index == 0) first_code = samplegen::ReadFrameCode(f->data[0], f->linesize[0], f->width, f->height);
    ++pictures;
    return true;
  });
  EXPECT_EQ(first_code, 0);
  EXPECT_EQ(pictures, 3 * kFps);
}

// Two recordings joined end to end: times start over half way. Every
// picture is converted, in order, and the sound goes on beside them.
TEST(Converter, TimesThatJumpBackAreConvertedWholeAndInOrder) {
  // A 2 s transport stream whose bytes are written twice in a row. Both halves carry the same
  // timestamps, so the times go back to the start half way through.
  const std::string part = Recording("joined_part.ts", 640, 480, 2.0);
  ASSERT_FALSE(part.empty());
  const std::string joined = ScratchPath("joined.ts");
  {
    std::ifstream in(part, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(joined, std::ios::binary) << bytes << bytes;
  }
  const std::string output = Fresh("joined_out.mp4");
  Params params(joined, LensFile(640, 480), output, 640, 480);
  params.AddView(0, 0, 0, 0, 0, 0, 640, 480);
  ASSERT_EQ(ConvertAll(params), "");
  std::vector<int> codes, expected;
  double last_time = -1;
  bool rising = true;
  ForEachPicture(output, [&](int, double seconds, const AVFrame* f) {
    codes.push_back(samplegen::ReadFrameCode(f->data[0], f->linesize[0], f->width, f->height));
    // Output times must rise at every picture, even where the source times jump back.
    rising = rising && seconds > last_time;
    last_time = seconds;
    return true;
  });
  // The expected codes are 0..59 twice, 120 pictures in all.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 2 * kFps; ++i) expected.push_back(i);
  EXPECT_EQ(codes, expected);
  EXPECT_TRUE(rising);
  const Sound sound = DecodeSound(output);
  ASSERT_GT(sound.rate, 0);
  // Of the 4 s joined, more than 3.8 s of sound must remain, which cannot be if the second half's
  // sound were lost.
  EXPECT_GT(double(sound.samples.size()) / sound.rate, 3.8) << "the sound of the second part was dropped";
}

TEST(Converter, ProgressRisesAndFinishStopsWithinASecondLeavingNoFile) {
  // A longer, larger recording and a draw-mode-2 view, so the run lasts long enough to be watched
  // and stopped.
  const std::string source = Recording("long.mp4", 1280, 960, 8.0);
  ASSERT_FALSE(source.empty());
  const std::string output = ScratchPath("stopped_out.mp4");
  {
    // A file already at the output path. A stopped run must leave it as it was.
    std::ofstream earlier(output);
    earlier << "an earlier file of the same name";
  }
  Params params(source, LensFile(1280, 960), output, 800, 480);
  params.AddView(2, 70, 0, 0, 0, 0, 800, 480);
  Converter converter(CreateDomeconvert());
  ASSERT_EQ(Prepare(*converter, params.get()), 0) << converter->GetErrorText();
  ConvertTime length{};
  ASSERT_EQ(converter->GetLength(&length), 0);
  // 8 s given in minutes, seconds and milliseconds, summed to 8000 ms.
  EXPECT_EQ(length.minutes * 60000 + length.seconds * 1000 + length.milliseconds, 8000);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(converter->Convert({0, 0, 0}, length), 0);
  ConvertProgress progress{};
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  // Polls until 5 % is done, the run ends or a minute passes.
  while (progress.percent < 5 && converter->IsBusy() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(converter->GetProgress(&progress), 0);
  }
  ASSERT_TRUE(converter->IsBusy()) << "finished before it could be stopped";
  EXPECT_GT(progress.frames_done, 0);
  EXPECT_LT(progress.percent, 100);
  EXPECT_GT(progress.remaining_minutes * 60 + progress.remaining_seconds, 0);
  // The remaining time follows the rate so far: what is left of the range at
  // the speed of what was done (whole seconds, rounded up).
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // If 10 % took 2 s, the other 90 % should take 18 s. The check allows half of that plus 1.5 s.
  const double expected = elapsed * (100.0 - progress.percent) / progress.percent;
  EXPECT_NEAR(progress.remaining_minutes * 60 + progress.remaining_seconds, expected, expected * 0.5 + 1.5)
      << progress.percent << "% after " << elapsed << " s";

  const auto asked = std::chrono::steady_clock::now();
  // Finish during a run stops it. It has to return within 1.5 s and leave neither an output nor a
  // part file.
  EXPECT_EQ(converter->Finish(), 0) << converter->GetErrorText();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1500ms);  // a second, with room for a loaded machine
  EXPECT_EQ(converter->IsBusy(), 0);
  EXPECT_TRUE(NoPartialFiles(output));
  std::ifstream kept(output);
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "an earlier file of the same name");
  fs::remove(output);
}

TEST(Converter, UnusableSourcesFailWithATextAndNoFile) {
  const std::string good = Recording("sync.mp4", 640, 480, 3.0);
  const std::string truncated = ScratchPath("truncated.mp4");
  fs::copy_file(good, truncated, fs::copy_options::overwrite_existing);
  // A third of a valid file, cut off partway through.
  fs::resize_file(truncated, fs::file_size(good) / 3);
  const std::string noise = ScratchPath("noise.mp4");
  {
    std::ofstream out(noise, std::ios::binary);
    // 100000 bytes of a fixed pattern that is not a media file.
    for (int i = 0; i < 100000; ++i) out.put(char(i * 7919 % 251));
  }
  const std::string sound_only = ScratchPath("sound_only.m4a");
  // The same sound with no video stream.
  ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + good + "' -vn -c copy '" + sound_only + "'").c_str()), 0);
  // A camera's GPS records on their own.
  const std::string gps_only = ScratchPath("track.gps");
  {
    std::ofstream out(gps_only, std::ios::binary);
    out << std::string(120 * 10, '\x01');
  }
  // A pipe would hold the open for good; the library refuses it as it
  // refuses a folder.
  const std::string pipe = ScratchPath("pipe.mp4");
  fs::remove(pipe);
  // A FIFO at a source path. mkfifo fails if something is still there after the remove.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  // The scratch folder itself, used as a source.
  const std::string folder = fs::path(pipe).parent_path().string();
  for (const std::string& source : {truncated, noise, sound_only, gps_only, ScratchPath("missing.mp4"), pipe, folder}) {
    const std::string output = Fresh("unusable_out.mp4");
    Params params(source, LensFile(640, 480), output, 640, 384);
    params.AddView(2, 70, 0, 0, 0, 0, 640, 384);
    Converter converter(CreateDomeconvert());
    // Each source is refused either by Prepare or by a run that fails in Finish. Either way a text
    // is set, and no output or part file remains.
    const int prepared = Prepare(*converter, params.get());
    if (prepared == 0) {
      // Opens, but nothing in it decodes: the run fails.
      ASSERT_EQ(converter->Convert({0, 0, 0}, {0, 0, 0}), 0);
      while (converter->IsBusy()) std::this_thread::sleep_for(20ms);
      EXPECT_NE(converter->Finish(), 0) << source;
    }
    EXPECT_STRNE(converter->GetErrorText(), "") << source;
    EXPECT_FALSE(fs::exists(output)) << source;
    EXPECT_TRUE(NoPartialFiles(output)) << source;
  }
}

TEST(Converter, RefusesRecordsItCannotConvert) {
  const std::string source = Recording("sync.mp4", 640, 480, 3.0);
  const std::string lens = LensFile(640, 480);
  // Only a regular file is ever replaced: the finished file would be
  // renamed over the pipe.
  const std::string pipe = ScratchPath("output_pipe.mp4");
  fs::remove(pipe);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  // Each case changes one field of an otherwise valid record, so that field alone should make
  // Prepare fail.
  struct Case {
    const char* what;
    std::function<void(Params&)> change;
  } cases[] = {
      {"no viewport", [](Params& p) { p->viewport_count = 0; }},
      {"five viewports", [](Params& p) { p->viewport_count = 5; }},
      {"odd width", [](Params& p) { p->output_width = 641; }},
      {"draw mode 7", [](Params& p) { p->draw_mode[0] = 7; }},
      {"empty viewport", [](Params& p) { p->width[0] = 0; }},
      {"viewport far outside", [](Params& p) { p->x[0] = 2147483000, p->width[0] = 2147483000; }},
      {"no calibration", [](Params& p) { p->calibration_path[0] = '\0'; }},
      {"unreadable calibration", [&](Params& p) { std::strcpy(p->calibration_path, source.c_str()); }},
      {"output is the source", [&](Params& p) { std::strcpy(p->output_path, source.c_str()); }},
      {"output in a missing folder", [](Params& p) { std::strcpy(p->output_path, "/nonexistent/x.mp4"); }},
      {"output is a pipe", [&](Params& p) { std::strcpy(p->output_path, pipe.c_str()); }},
      {"flat copy of an unwarped view", [](Params& p) { p->calibration_path[0] = '\0', p->draw_mode[0] = 2; }},
  };
  for (const Case& c : cases) {
    // The base record: one mode-2 viewport on a 640 x 384 output, with the lens of the 640 x 480
    // recording.
    Params params(source, lens, ScratchPath("refused_out.mp4"), 640, 384);
    params.AddView(2, 70, 0, 0, 0, 0, 640, 384);
    c.change(params);
    Converter converter(CreateDomeconvert());
    EXPECT_NE(Prepare(*converter, params.get()), 0) << c.what;
    EXPECT_STRNE(converter->GetErrorText(), "") << c.what;
    // A refused Prepare leaves nothing to convert, and no run starts.
    EXPECT_NE(converter->Convert({0, 0, 0}, {0, 0, 0}), 0) << c.what << ": converting what was not prepared";
    EXPECT_EQ(converter->IsBusy(), 0);
  }
  // A converter that was never prepared refuses a null record and a null progress, has no length,
  // and succeeds at Finish with nothing to finish. Destroying null succeeds too.
  Converter converter(CreateDomeconvert());
  EXPECT_NE(converter->Prepare(nullptr), 0);
  EXPECT_NE(converter->GetProgress(nullptr), 0);
  ConvertTime length{};
  EXPECT_NE(converter->GetLength(&length), 0);
  EXPECT_EQ(converter->Finish(), 0);  // nothing to finish
  EXPECT_EQ(DestroyDomeconvert(nullptr), 0);
  struct stat info {};
  // After the output-is-a-pipe case, the pipe must still be a FIFO.
  EXPECT_TRUE(stat(pipe.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) << "the pipe was replaced";
  fs::remove(pipe);
}

// Without a calibration, flat views copy the picture flat, scaled to them:
// a rear camera's recording. The output is the source picture resized.
TEST(Converter, FlatCopyScalesThePictureToTheOutput) {
  const std::string source = Recording("sync.mp4", 640, 480, 1.0);
  const std::string output = Fresh("flat_out.mp4");
  // An empty calibration with mode 0 gives the flat copy. The 640 x 480 source goes to 320 x 192,
  // a different aspect ratio.
  Params params(source, "", output, 320, 192);
  params.AddView(0, 0, 0, 0, 0, 0, 320, 192);
  ASSERT_EQ(ConvertAll(params), "");
  int sw = 0, sh = 0, ow = 0, oh = 0;
  // Picture 10 of each file, as RGB.
  const std::vector<uint8_t> in = PictureRgb(source, 10, &sw, &sh), out = PictureRgb(output, 10, &ow, &oh);
  ASSERT_EQ(ow, 320);
  ASSERT_EQ(oh, 192);
  // Block averages of an 8 x 8 grid agree: the same picture, stretched.
  double worst = 0;
  for (int by = 0; by < 8; ++by)
    for (int bx = 0; bx < 8; ++bx)
      for (int c = 0; c < 3; ++c) {
        const auto mean = [&](const std::vector<uint8_t>& rgb, int w, int h) {
          double sum = 0;
          int n = 0;
          // Each block's mean leaves out 2 pixels at its borders, where scaling blends
          // neighbouring blocks. On the 320 x 192 output a block is 40 x 24 pixels, of which 36 x
          // 20 are counted.
          for (int y = by * h / 8 + 2; y < (by + 1) * h / 8 - 2; ++y)
            for (int x = bx * w / 8 + 2; x < (bx + 1) * w / 8 - 2; ++x, ++n) sum += rgb[(size_t(y) * w + x) * 3 + c];
          return sum / n;
        };
        worst = std::max(worst, std::abs(mean(in, sw, sh) - mean(out, ow, oh)));
      }
  // The worst block and channel must differ by fewer than 12 levels.
  EXPECT_LT(worst, 12.0);
}

TEST(Converter, DestroyingARunningConverterRemovesItsFile) {
  const std::string source = Recording("long.mp4", 1280, 960, 8.0);
  const std::string output = Fresh("destroyed_out.mp4");
  Params params(source, LensFile(1280, 960), output, 640, 384);
  params.AddView(2, 70, 0, 0, 0, 0, 640, 384);
  // A raw pointer rather than a Converter, so the test destroys it itself while the run is going.
  ISS_Domeconvert* converter = CreateDomeconvert();
  ASSERT_EQ(Prepare(*converter, params.get()), 0) << converter->GetErrorText();
  ASSERT_EQ(converter->Convert({0, 0, 0}, {0, 0, 0}), 0);
  // Lets the run get under way before the second Convert and the destroy.
  std::this_thread::sleep_for(300ms);
  EXPECT_NE(converter->Convert({0, 0, 0}, {0, 0, 0}), 0) << "a second run while one runs";
  // Destroying the converter mid-run must stop the run and remove the output and any part file.
  EXPECT_EQ(DestroyDomeconvert(converter), 0);
  EXPECT_FALSE(fs::exists(output));
  EXPECT_TRUE(NoPartialFiles(output));
}

}  // namespace
