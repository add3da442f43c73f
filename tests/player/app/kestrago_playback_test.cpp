// The main window as a new user meets it, driven with the real pointer and
// keyboard under Xvfb: recordings that cannot be played, seeking and
// changing the face while paused, the start and end of playback reported
// when the video window comes only with the first play request, and the
// failures the player reports (help, sound device, graphics).

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <iterator>
#include <memory>

#include "engine_hooks.h"
#include "kestrago_window_fixture.h"
#include "platform/profile.h"

namespace {

using namespace kestragotest;

// This desktop has no program that opens documents, whatever the machine
// has installed: the data folders are the system's without their
// application entries, and no user or system settings choose one. Set
// before the toolkit reads them, at the start of the program.
const bool kNoDocumentPrograms = [] {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(platform::ProgramFolder()) / "desktop without programs";
  fs::remove_all(root);
  for (const char* folder : {"data", "home", "config"}) fs::create_directories(root / folder);
  std::error_code error;
  for (const char* system : {"/usr/local/share", "/usr/share"}) {
    for (const auto& entry : fs::directory_iterator(system, error)) {
      const fs::path name = entry.path().filename();
      if (name != "applications" && !fs::exists(root / "data" / name))
        fs::create_directory_symlink(entry.path(), root / "data" / name, error);
    }
  }
  setenv("XDG_DATA_DIRS", (root / "data").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (root / "config").c_str(), 1);
  return true;
}();

std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

uint32_t BigEndian32(const std::string& b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) | (uint32_t(uint8_t(b[at + 2])) << 8) |
         uint8_t(b[at + 3]);
}

// Offset of the top-level box of `type`, npos when there is none.
size_t TopLevelBox(const std::string& b, const char* type) {
  for (size_t at = 0; at + 8 <= b.size();) {
    if (b.compare(at + 4, 4, type) == 0) return at;
    const uint32_t size = BigEndian32(b, at);
    if (size < 8) break;
    at += size;
  }
  return std::string::npos;
}

// A copy of an MP4 with one top-level box changed by `change(bytes, at, size)`.
std::string WithBoxChanged(const std::string& from, const std::string& to, const char* type,
                           const std::function<void(std::string&, size_t, size_t)>& change) {
  std::string bytes = ReadBytes(from);
  const size_t at = TopLevelBox(bytes, type);
  if (at == std::string::npos) return {};
  change(bytes, at, BigEndian32(bytes, at));
  WriteBytes(to, bytes);
  return to;
}

// The sound track of a recording alone, in an MP4 of its own.
bool WriteSoundOnly(const std::string& from, const std::string& to) {
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, from.c_str(), nullptr, nullptr) < 0) return false;
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(
      in, [](AVFormatContext* c) { avformat_close_input(&c); });
  avformat_find_stream_info(in, nullptr);
  const int sound = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  AVFormatContext* out = nullptr;
  if (sound < 0 || avformat_alloc_output_context2(&out, nullptr, nullptr, to.c_str()) < 0) return false;
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> output(out, [](AVFormatContext* c) {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  });
  AVStream* stream = avformat_new_stream(out, nullptr);
  avcodec_parameters_copy(stream->codecpar, in->streams[sound]->codecpar);
  stream->codecpar->codec_tag = 0;
  stream->time_base = in->streams[sound]->time_base;
  if (avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(out, nullptr) < 0) return false;
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(in, packet) >= 0) {
    if (packet->stream_index == sound) {
      av_packet_rescale_ts(packet, in->streams[sound]->time_base, stream->time_base);
      packet->stream_index = 0;
      packet->pos = -1;
      av_interleaved_write_frame(out, packet);
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  return av_write_trailer(out) >= 0;
}

// The message boxes printed instead of shown: each its line and the line
// after it (where a box names its file).
std::vector<std::string> MessageLines(const std::string& errors) {
  std::vector<std::string> lines;
  for (size_t at = errors.find("MessageBox: "); at != std::string::npos; at = errors.find("MessageBox: ", at + 1)) {
    const size_t end = errors.find('\n', errors.find('\n', at) + 1);
    lines.push_back(errors.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
  return lines;
}

std::string LanguageText(int number) {
  const std::string osd = std::string(KESTRA_BIN_DIR) + "/kestraui.osd";
  return platform::ReadProfileString("English", std::to_string(number), "?", osd);
}

class KestragoPlaybackTest : public KestragoWindowTest {
 protected:
  void SetUp() override {
    KestragoWindowTest::SetUp();
    folder_ = platform::ProgramFolder() + "cannot play";
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    setenv("LANG", "en_GB.UTF-8", 1);
  }
  // Plays the 1080p sample until the picture of `ms` has shown, pauses it
  // with the button and lets the pause settle.
  void PlayAndPauseAfter(int64_t ms) {
    WatchShownPictures();
    Open({Sample("front_1080p30.mp4")});
    ASSERT_TRUE(WaitPlaying());
    ASSERT_TRUE(WaitFor([&] { return ShownMs() >= ms; }, 20000));
    Click(u"btnPause");
    ASSERT_TRUE(frame_->Player().IsPaused());
    Settle(800);
  }
  void TearDown() override {
    KestragoWindowTest::TearDown();
    domeview::TestHooks() = {};
    std::filesystem::remove_all(folder_);
    unsetenv("LANG");
  }
  std::string In(const std::string& name) { return folder_ + "/" + name; }
  // From here on the engine's pictures are noted as they come on screen
  // (the hook goes in TearDown, after the window and its engine).
  void WatchShownPictures() {
    domeview::TestHooks().picture_shown = [this](const domeview::ShownPicture& p) { shownMs_ = p.picture_ms; };
  }
  int64_t ShownMs() const { return shownMs_; }
  bool Stopped() { return !frame_->Player().IsPlayerPlaying() && !frame_->Player().IsStarting(); }
  bool Visible(const char16_t* name) { return Find(name) && Find(name)->IsVisible(); }
  // The stopped display: play shown, pause and the picture hidden.
  void ExpectStoppedDisplay(const std::string& what) {
    EXPECT_TRUE(Visible(u"btnPlay")) << what;
    EXPECT_FALSE(Visible(u"btnPause")) << what;
    EXPECT_FALSE(Visible(u"wndMedia")) << what;
    EXPECT_TRUE(Visible(u"ctnClient")) << what;
  }

  std::string folder_;
  std::atomic<int64_t> shownMs_{-1};  // time of the picture on screen, ms
};

// Text named .mp4, an empty file, a recording whose pictures are all
// zeros, one with sound only and one without its index: each is said with
// text 36 naming it, leaves the list, and the list goes on with the next
// entry, up to the one recording that plays. None is played anyway.
TEST_F(KestragoPlaybackTest, RecordingsThatCannotPlayAreSaidDroppedAndTheListGoesOn) {
  const std::string front = Sample("front_1080p30_short.mp4");
  std::ofstream(In("notes.mp4")) << "Shopping list: milk, bread.\n";
  std::ofstream(In("empty.mp4")).close();
  const auto zeroContent = [](std::string& b, size_t at, size_t size) {
    std::fill(b.begin() + at + 8, b.begin() + at + size, '\0');
  };
  ASSERT_FALSE(WithBoxChanged(front, In("blank pictures.mp4"), "mdat", zeroContent).empty());
  ASSERT_TRUE(WriteSoundOnly(front, In("sound only.mp4")));
  // Cut off before its index, as a recording is when the power fails.
  const auto cutIndex = [](std::string& b, size_t at, size_t) { b.resize(at); };
  ASSERT_FALSE(WithBoxChanged(front, In("no index.mp4"), "moov", cutIndex).empty());
  std::filesystem::create_symlink(front, In("plays.mp4"));
  const std::vector<std::string> bad = {In("notes.mp4"), In("empty.mp4"), In("blank pictures.mp4"),
                                        In("sound only.mp4"), In("no index.mp4")};
  std::vector<std::string> all = bad;
  all.push_back(In("plays.mp4"));

  testing::internal::CaptureStderr();
  Open(all);
  const bool played = WaitFor(
      [&] { return frame_->Player().IsPlayerPlaying() && frame_->Player().MediaPath() == In("plays.mp4"); }, 60000);
  Click(u"btnPause");
  const std::string errors = testing::internal::GetCapturedStderr();
  const std::vector<std::string> messages = MessageLines(errors);
  ASSERT_TRUE(played) << "the list did not go on to the recording that plays\n" << errors;
  EXPECT_EQ(frame_->Playlist().Paths(), std::vector<std::u16string>{platform::Utf8ToUtf16(In("plays.mp4"))});
  ASSERT_EQ(messages.size(), bad.size());
  for (size_t i = 0; i < bad.size(); ++i) {
    EXPECT_NE(messages[i].find(LanguageText(36)), std::string::npos) << messages[i];
    EXPECT_NE(messages[i].find(platform::FileNameOf(bad[i])), std::string::npos) << messages[i];
  }
}

// Alone in the list, a file that is no video ends in the stopped display
// with the message over it (the real message box, closed from the keyboard).
TEST_F(KestragoPlaybackTest, AFileThatIsNoVideoLeavesTheStoppedDisplayAndItsMessage) {
  std::ofstream(In("holiday.mp4")) << "This is not a video.\n";
  unsetenv("KESTRA_MESSAGEBOX");
  bool screenshot = false;
  std::thread user([&] {
    // The box's title is the caption of text 36.
    if (std::system("timeout 30 xdotool search --sync --onlyvisible --name '^Kestra Player$' >/dev/null 2>&1") == 0) {
      std::this_thread::sleep_for(800ms);
      screenshot =
          std::system(("import -window root '" + kScreenshots + "kestrago_not_a_video.png' >/dev/null 2>&1").c_str()) ==
          0;
      Xdotool("key Return");
    }
  });
  Open({In("holiday.mp4")});
  const bool stopped = WaitFor([&] { return Stopped() && frame_->Playlist().Paths().empty(); }, 30000);
  user.join();
  setenv("KESTRA_MESSAGEBOX", "stderr", 1);
  ASSERT_TRUE(stopped);
  Settle(300);
  ExpectStoppedDisplay("after a file that is no video");
  EXPECT_TRUE(screenshot) << "no message box was shown";
}

}  // namespace

namespace {

// Paused, a seek with the slider shows the picture of the new place while
// it stays paused, and a frame step goes on from there.
TEST_F(KestragoPlaybackTest, SeekingWhilePausedShowsTheNewPlaceAndStaysPaused) {
  ASSERT_NO_FATAL_FAILURE(PlayAndPauseAfter(1000));
  const int64_t before = ShownMs();
  ASSERT_LT(before, 4000);
  const int value = DragSeekSlider(3, 4)->GetValue();
  const int64_t target = frame_->Player().GetDurationSeconds() * (value + 1) / 1000 * 1000;
  EXPECT_TRUE(WaitFor([&] { return std::abs(ShownMs() - target) <= 1000; }, 10000))
      << "the picture stays at " << ShownMs() << " ms, the seek went to " << target << " ms";
  EXPECT_TRUE(frame_->Player().IsPaused());
  EXPECT_TRUE(Visible(u"btnPlay"));
  Settle(1500);
  const int64_t there = ShownMs();
  EXPECT_NEAR(there, target, 1000) << "playback went on while paused";
  EXPECT_TRUE(SaveScreenshot("kestrago_paused_seek.png"));
  Xdotool("key Right");
  EXPECT_TRUE(WaitFor([&] { return ShownMs() > there; }, 5000)) << "a frame step does not go on from there";
  EXPECT_LT(ShownMs(), there + 200);
}

// Paused, another face opens the recording again with that face, at the
// same place, and it stays paused there.
TEST_F(KestragoPlaybackTest, ChangingTheFaceWhilePausedStaysPausedAtThePlace) {
  ASSERT_NO_FATAL_FAILURE(PlayAndPauseAfter(2000));
  const int64_t place = ShownMs();
  Click(u"top_btn");
  ASSERT_TRUE(WaitFor([&] { return frame_->Player().GetFace() == playback::kFaceUp; }, 3000));
  ASSERT_TRUE(WaitPlaying());
  // The sky's quarters show (north, red, top left): the new face is on
  // screen, and the picture of the place (the views are laid out before the
  // recording opens, so the first picture may show before the seek lands).
  EXPECT_TRUE(WaitFor(
      [&] { return Strongest(HuesIn(Video(), 0, 0, 0.5, 0.5)) == kRed && std::abs(ShownMs() - place) <= 1500; },
      15000))
      << "shown " << ShownMs() << " ms, paused at " << place << " ms";
  EXPECT_TRUE(frame_->Player().IsPaused());
  EXPECT_TRUE(Visible(u"btnPlay"));
  EXPECT_FALSE(Visible(u"btnPause"));
  Settle(300);
  const int64_t shownAfter = ShownMs();
  Settle(2000);
  EXPECT_EQ(ShownMs(), shownAfter) << "playback went on";
}

// A skin whose video host holds no live window when the window is built:
// the first play request makes the video window.
class FrameWithoutVideoWindow : public CDuiFrameWnd {
 protected:
  dui::CControlUI* CreateControl(const char16_t* className) override {
    dui::CControlUI* control = CDuiFrameWnd::CreateControl(className);
    if (control && dui::CDuiString(className).CompareNoCase(u"WndMediaDisplay") == 0) {
      platform::ui::DestroyWindow(static_cast<dui::CWndUI*>(control)->Detach());
    }
    return control;
  }
};

// The start (1025: the chart gets the track) and the end of playback
// (1027: the list goes on) are reported with such a skin too.
TEST_F(KestragoPlaybackTest, StartAndEndAreReportedWhenTheVideoWindowComesWithThePlayRequest) {
  newFrame_ = [] { return std::make_unique<FrameWithoutVideoWindow>(); };
  std::filesystem::create_symlink(Sample("front_1080p30_short.mp4"), In("a.mp4"));
  std::filesystem::create_symlink(Sample("front_1080p30_short.mp4"), In("b.mp4"));
  Open({In("a.mp4"), In("b.mp4")});
  ASSERT_TRUE(WaitPlaying());
  EXPECT_TRUE(WaitFor(
      [&] {
        return frame_->Gps().track().count() > 0 &&
               frame_->Gps().chart().samples().size() == frame_->Gps().track().count();
      },
      10000))
      << "the start of playback was not reported";
  EXPECT_TRUE(
      WaitFor([&] { return frame_->Player().MediaPath() == In("b.mp4") && frame_->Player().IsPlayerPlaying(); }, 20000))
      << "the end of the first recording was not reported";
}

// Help on a desktop without a program for web pages says so and names the
// file; so does a missing help file.
TEST_F(KestragoPlaybackTest, HelpThatCannotBeShownIsSaidNamingTheFile) {
  Open();
  const std::string help = platform::ProgramFolderFile("KestraGo_Help_en.html");
  std::ofstream(help) << "<html><body>Help</body></html>";
  testing::internal::CaptureStderr();
  Click(u"btnHelp");
  std::filesystem::remove(help);
  Click(u"btnHelp");
  const std::vector<std::string> messages = MessageLines(testing::internal::GetCapturedStderr());
  ASSERT_EQ(messages.size(), 2u) << "help failed silently: " << testing::PrintToString(messages);
  EXPECT_NE(messages[0].find(LanguageText(67)), std::string::npos) << messages[0];
  EXPECT_NE(messages[1].find(LanguageText(68)), std::string::npos) << messages[1];
  for (const std::string& m : messages) EXPECT_NE(m.find(help), std::string::npos) << m;
}

// A sound-device failure (the engine's code 22) is said and opens the
// desktop's sound settings (here a stand-in that notes its start).
TEST_F(KestragoPlaybackTest, ASoundDeviceFailureOpensTheSoundSettings) {
  const std::string bin = In("bin");
  std::filesystem::create_directories(bin);
  const std::string started = In("settings started");
  std::ofstream(bin + "/pavucontrol") << "#!/bin/sh\necho \"$@\" > '" << started << "'\n";
  std::filesystem::permissions(bin + "/pavucontrol", std::filesystem::perms::owner_all);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
  Open();
  testing::internal::CaptureStderr();
  frame_->PostMessage(player::kMsgEngineFailure, kIssAudioFailed, 0);
  const bool opened = WaitFor([&] { return platform::FileExists(started); }, 5000);
  const std::vector<std::string> messages = MessageLines(testing::internal::GetCapturedStderr());
  setenv("PATH", path.c_str(), 1);
  EXPECT_TRUE(opened) << "no sound settings were opened";
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(LanguageText(62)), std::string::npos) << messages[0];
}

}  // namespace
