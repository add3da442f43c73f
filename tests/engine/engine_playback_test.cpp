// Playback under Xvfb with SDL's dummy audio driver: every sample plays to
// its last picture in step with its sound, the end is reported once, and
// pause, seek, stepping, the host's native window and its notifications
// behave as the host relies on. Pictures are identified by the frame code
// the sample generator draws into each one.

#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <numeric>

#include "engine_hooks.h"
#include "engine_test_support.h"
#include "platform/window_messages.h"

// Last: Xlib defines macros (Status, None, Bool) that other headers use as names.
#include <X11/Xlib.h>

namespace enginetest {
namespace {

constexpr int kWindowWidth = 320, kWindowHeight = 180;

class EnginePlaybackTest : public ::testing::Test {
 protected:
  void TearDown() override {
    engine_->Stop();
    domeview::TestHooks().native_window_attempt = nullptr;
  }

  // Opens the media for a small free-standing window (or the host's window).
  int Open(const std::string& media, platform::HWND host = nullptr) {
    open_ = std::make_unique<OpenParams>(media);
    const int code = engine_->Init(open_->get());
    if (host) {
      engine_->SetNativeWindow(host);
    } else {
      engine_->SetWindowRect(0, 0, kWindowWidth, kWindowHeight);
    }
    engine_->SetViewport(0, 0, kWindowWidth, kWindowHeight, 0);
    return code;
  }

  int Start(const std::string& media, platform::HWND host = nullptr) {
    const int code = Open(media, host);
    return code ? code : events_.Play(*engine_);
  }

  // Waits until a picture with at least this frame code has been shown.
  bool WaitForCode(const PictureLog& log, int code, std::chrono::milliseconds timeout = 10s) {
    return log.WaitFor([code](const auto& e) { return !e.empty() && e.back().code >= code; }, timeout);
  }

  // Plays the media, pauses once the picture `code` is up and returns the
  // code of the picture on screen (-1 when it never came).
  int PlayAndPauseAt(const std::string& media, const PictureLog& log, int code) {
    if (Start(media) != 0 || !WaitForCode(log, code)) return -1;
    engine_->Pause();
    std::this_thread::sleep_for(150ms);  // a picture being taken as Pause came in
    return log.LastCode();
  }

  // A copy of the 2 s sample that ffmpeg makes with `codecs`.
  static std::string ShortSampleAs(const std::string& file, const std::string& codecs) {
    const std::string path = ScratchPath(file);
    EXPECT_TRUE(RunCommand("ffmpeg -loglevel error -y -i " + SamplePath("front_1080p30_short.mp4") + " " + codecs +
                           " " + path));
    return path;
  }

  // Plays the media in a free-standing window until its end.
  void PlayToTheEnd(const std::string& media) {
    PlaybackEvents events;
    OpenParams open(media);
    ASSERT_EQ(engine_->Init(open.get()), 0) << engine_->GetErrorText();
    engine_->SetWindowRect(0, 0, kWindowWidth, kWindowHeight);
    ASSERT_EQ(events.Play(*engine_), 0) << engine_->GetErrorText();
    ASSERT_TRUE(events.WaitForEnd(20s));
  }

  Engine engine_ = NewEngine();
  PlaybackEvents events_;
  std::unique_ptr<OpenParams> open_;
};

// The pictures came at the pace of their timestamps (a quarter slower at
// most, for a loaded machine), over most of the 2 s sample.
void ExpectRealTime(const std::vector<PictureLog::Entry>& shown) {
  ASSERT_GE(shown.size(), 2u);
  const double wallSeconds = std::chrono::duration<double>(shown.back().at - shown.front().at).count();
  const double pictureSeconds = (shown.back().picture_ms - shown.front().picture_ms) / 1000.0;
  EXPECT_GT(pictureSeconds, 1.5) << "most of the 2 s played";
  EXPECT_LT(wallSeconds, pictureSeconds * 1.25) << "in real time";
}

// ---------------------------------------------------------------- whole samples

struct SampleCase {
  const char* name;
  int frames;
  int fps;
};

const SampleCase kSamples[] = {
    {"front_1080p30.mp4", 240, 30},        {"front_1080p60_sbtl.mp4", 480, 60},
    {"front_2880p30.mp4", 90, 30},         {"front_1080p30.ts", 240, 30},
    {"front_1080p30_silent.mp4", 240, 30}, {"front_1080p30_short.mp4", 60, 30},
    {"DCIMA/20240615_103000.MP4", 240, 30}, {"20240615_103000_B.mp4", 240, 30},
};

// Every sample in a free-standing window and in a window of the host's.
class EngineSampleTest : public EnginePlaybackTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EngineSampleTest, EverySamplePlaysToItsLastPictureInStepWithItsClock) {
  std::unique_ptr<HostWindow> host;
  if (GetParam()) {
    host = std::make_unique<HostWindow>(kWindowWidth, kWindowHeight);
    host->RegisterChildId();
  }
  StopFirst stopFirst{*engine_};
  for (const SampleCase& sample : kSamples) {
    SCOPED_TRACE(sample.name);
    PictureLog log;
    PlaybackEvents events;
    OpenParams open(SamplePath(sample.name));
    ASSERT_EQ(engine_->Init(open.get()), 0) << engine_->GetErrorText();
    if (host) {
      engine_->SetNativeWindow(host->child());
    } else {
      engine_->SetWindowRect(0, 0, kWindowWidth, kWindowHeight);
    }
    ASSERT_EQ(events.Play(*engine_), 0) << engine_->GetErrorText();
    const double seconds = double(sample.frames) / sample.fps;
    ASSERT_TRUE(events.WaitForEnd(std::chrono::milliseconds(int(seconds * 1000) + 20000)));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(events.ends(), 1);
    EXPECT_EQ(engine_->IsPlaying(), 0);

    // Every picture, the last second's included, in order and none twice:
    // shown, or dropped when a loaded machine drew it too late.
    const std::vector<PictureLog::Entry> shown = log.Entries();
    EXPECT_TRUE(CodesAscend(shown, 0, sample.frames - 1));
    ISS_PlaybackCounts counts{};
    ASSERT_EQ(GetDomeviewPlaybackCounts(engine_.get(), &counts), 0);
    EXPECT_EQ(counts.presented, int64_t(shown.size()));
    EXPECT_EQ(counts.presented + counts.dropped, sample.frames);
    if (shown.size() < 2) continue;
    // No picture is taken more than 30 ms early (one more for the two
    // roundings to milliseconds), and the picture does not fall behind its
    // clock (at 60 pictures a second either).
    std::vector<int64_t> lags;
    for (const PictureLog::Entry& entry : shown) {
      EXPECT_LE(entry.picture_ms - entry.clock_ms, 31) << "picture " << entry.code;
      lags.push_back(entry.clock_ms - entry.picture_ms);
    }
    // Generous for a loaded machine; a display that cannot keep up with 60
    // pictures a second ends seconds behind.
    std::vector<int64_t> lastSecond(lags.end() - std::min<size_t>(lags.size(), sample.fps), lags.end());
    std::nth_element(lastSecond.begin(), lastSecond.begin() + lastSecond.size() / 2, lastSecond.end());
    EXPECT_LT(lastSecond[lastSecond.size() / 2], 250) << "median lag over the last second, ms";
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, EngineSampleTest, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "HostChildWindow" : "FreeStandingWindow"; });

// A renderer slower than the frame rate (a frame takes 100 ms to draw here,
// three pictures' time) drops late pictures instead of falling behind: the
// recording ends in about its own time, with or without sound, its last
// picture shown and close to the clock.
TEST_F(EnginePlaybackTest, ASlowRendererDropsLatePicturesAndKeepsTime) {
  constexpr int kFrames = 60, kFps = 30;
  for (bool sound : {true, false}) {
    SCOPED_TRACE(sound ? "with sound" : "without sound");
    samplegen::RecordingSpec spec;
    spec.path = std::string("slow_renderer_") + (sound ? "sound" : "silent") + ".mp4";
    spec.width = 640, spec.height = 360, spec.fps = kFps, spec.frames = kFrames, spec.audio = sound;
    const std::string media = MakeRecording(spec);
    PictureLog log;
    domeview::TestHooks().drawn = [] { std::this_thread::sleep_for(100ms); };
    PlaybackEvents events;
    ASSERT_EQ(Open(media), 0) << engine_->GetErrorText();
    ASSERT_EQ(events.Play(*engine_), 0) << engine_->GetErrorText();
    ASSERT_TRUE(events.WaitForEnd(20s));
    const auto end = Clock::now();
    engine_->Stop();
    domeview::TestHooks().drawn = nullptr;

    // From the first picture to the end; without dropping this took 6 s or more.
    const std::vector<PictureLog::Entry> shown = log.Entries();
    ASSERT_FALSE(shown.empty());
    const double seconds = std::chrono::duration<double>(end - shown.front().at).count();
    EXPECT_LT(seconds, 2.0 + 1.0) << "for 2 s of recording";
    EXPECT_TRUE(CodesAscend(shown, 0, kFrames - 1));
    ISS_PlaybackCounts counts{};
    ASSERT_EQ(GetDomeviewPlaybackCounts(engine_.get(), &counts), 0);
    EXPECT_EQ(counts.presented + counts.dropped, kFrames);
    EXPECT_GE(counts.dropped, kFrames / 3);
    // The last picture: the clock is at most a draw and a frame past it.
    EXPECT_LT(shown.back().clock_ms - shown.back().picture_ms, 250);
  }
  EXPECT_EQ(GetDomeviewPlaybackCounts(nullptr, nullptr), 21);
}

TEST_F(EnginePlaybackTest, TheEndIsReportedOncePerPlay) {
  {
    PictureLog log;
    ASSERT_EQ(Start(SamplePath("front_1080p30_short.mp4")), 0);
    ASSERT_TRUE(events_.WaitForEnd(15s));
    engine_->Stop();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(events_.ends(), 1) << "natural end, then Stop";
  }
  PlaybackEvents second;
  PictureLog log;
  StopFirst stopFirst{*engine_};
  OpenParams open(SamplePath("front_1080p30_short.mp4"));
  ASSERT_EQ(engine_->Init(open.get()), 0);
  ASSERT_EQ(second.Play(*engine_), 0);
  ASSERT_TRUE(log.WaitForCount(5, 10s));
  engine_->Stop();
  EXPECT_EQ(engine_->IsPlaying(), 0);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(second.ends(), 1) << "Stop";
}

// A host that stops from its end callback breaks the calling rules, but
// must not hang the engine: the callback runs with no engine lock held.
TEST_F(EnginePlaybackTest, StoppingFromTheEndCallbackDoesNotHang) {
  struct Host {
    ISS_Domeview* engine;
    std::promise<int> stopped;
  } host{engine_.get(), {}};
  std::future<int> stopped = host.stopped.get_future();
  ASSERT_EQ(Open(SamplePath("front_1080p30_short.mp4")), 0);
  auto onEnd = [](void* user) {
    auto* h = static_cast<Host*>(user);
    h->stopped.set_value(h->engine->Stop());
  };
  ASSERT_EQ(engine_->Play(nullptr, nullptr, onEnd, &host, nullptr), 0);
  ASSERT_EQ(stopped.wait_for(15s), std::future_status::ready) << "the Stop made from the end callback hung";
  EXPECT_EQ(stopped.get(), 0);
  EXPECT_EQ(engine_->IsPlaying(), 0);
}

// Play decides whether playback runs under the lock the last thread out
// takes to clear the playing flag: a media whose threads all end while Play
// is deciding leaves the engine not playing, and the next Init is taken.
TEST_F(EnginePlaybackTest, AMediaThatEndsAsPlayReturnsLeavesTheEngineStopped) {
  samplegen::RecordingSpec spec;
  spec.path = "three_pictures.mp4";
  spec.width = 320, spec.height = 180, spec.frames = 3, spec.audio = false;
  ASSERT_EQ(Open(MakeRecording(spec)), 0) << engine_->GetErrorText();
  // The threads end at the end of the media unless the deciding holds them.
  domeview::TestHooks().play_deciding = [this] { events_.WaitForEnd(3s); };
  const int played = events_.Play(*engine_);
  domeview::TestHooks().play_deciding = nullptr;
  ASSERT_EQ(played, 0) << engine_->GetErrorText();
  ASSERT_TRUE(events_.WaitForEnd(10s));
  EXPECT_EQ(engine_->IsPlaying(), 0);
  EXPECT_EQ(engine_->Init(open_->get()), 0) << engine_->GetErrorText();
}

// A failure of the render thread stays in the error text whatever the host
// calls before it reads it.
TEST_F(EnginePlaybackTest, ARenderFailureStaysReadableThroughLaterCalls) {
  ASSERT_EQ(Open(SamplePath("front_1080p30_short.mp4")), 0);
  open_->get()->need_logo = 1;
  open_->get()->logo_path = "/no/such/logo.png";
  ASSERT_EQ(events_.Play(*engine_), 21);
  const std::string failure = engine_->GetErrorText();
  ASSERT_NE(failure.find("picture file"), std::string::npos) << failure;
  int width = 0, height = 0;
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"SetDrawMode", [&] { return engine_->SetDrawMode(2, 1); }},
      {"SetViewport", [&] { return engine_->SetViewport(0, 0, 100, 100, 1); }},
      {"DisableViewport", [&] { return engine_->DisableViewport(1); }},
      {"SetWindowRect", [&] { return engine_->SetWindowRect(0, 0, kWindowWidth, kWindowHeight); }},
      {"GetVideoSize", [&] { return engine_->GetVideoSize(&width, &height); }},
      {"Seek", [&] { return engine_->Seek(0, 1, 0); }},
      {"PrepareCalibration",
       [&] {
         return engine_->PrepareCalibration(SamplePath("front_1080p30_short.mp4").c_str(),
                                            ScratchPath("kept_error.inf").c_str());
       }},
  };
  for (const auto& [name, call] : calls) {
    EXPECT_EQ(call(), 0) << name;
    EXPECT_EQ(engine_->GetErrorText(), failure) << name;
  }
}

// SDL keeps one event queue for the whole process: two engines playing at
// once (the player's and the conversion dialog's preview) each get the
// events of their own window only.
TEST(EngineTwoWindowsTest, EachEngineGetsOnlyTheEventsOfItsWindow) {
  struct Player {
    Engine engine = NewEngine();
    OpenParams open{SamplePath("front_1080p30.mp4")};
    PlaybackEvents events;
  } players[2];
  for (int i = 0; i < 2; ++i) {
    ISS_Domeview& engine = *players[i].engine;
    ASSERT_EQ(engine.Init(players[i].open.get()), 0) << engine.GetErrorText();
    engine.SetWindowRect(i * 400, 0, kWindowWidth, kWindowHeight);
    engine.SetViewport(0, 0, kWindowWidth, kWindowHeight, 0);
    ASSERT_EQ(players[i].events.Play(engine), 0) << engine.GetErrorText();
  }
  StopFirst stopFirst{*players[0].engine}, stopSecond{*players[1].engine};
  uint32_t ids[2] = {EngineTestAccess::WindowId(*players[0].engine), EngineTestAccess::WindowId(*players[1].engine)};
  ASSERT_NE(ids[0], 0u);
  ASSERT_NE(ids[1], 0u);
  ASSERT_NE(ids[0], ids[1]);
  // Wheel steps for one window, one at a time: whichever render thread
  // pumps next must hand each to its window's engine.
  const auto wheel = [&](int window, int steps) {
    for (int i = 0; i < steps; ++i) {
      SDL_Event event{};
      event.type = SDL_MOUSEWHEEL;
      event.wheel.windowID = ids[window];
      event.wheel.y = 1;
      ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
      std::this_thread::sleep_for(30ms);
    }
  };
  const auto zoomReaches = [&](int window, float zoom) {
    for (auto until = Clock::now() + 3s; Clock::now() < until; std::this_thread::sleep_for(10ms)) {
      if (std::abs(players[window].engine->GetZoom(0) - zoom) < 1e-3f) return true;
    }
    return false;
  };
  const float start[2] = {players[0].engine->GetZoom(0), players[1].engine->GetZoom(0)};
  wheel(0, 12);
  EXPECT_TRUE(zoomReaches(0, start[0] + 12 * 0.05f)) << players[0].engine->GetZoom(0);
  EXPECT_FLOAT_EQ(players[1].engine->GetZoom(0), start[1]);
  wheel(1, 6);
  EXPECT_TRUE(zoomReaches(1, start[1] + 6 * 0.05f)) << players[1].engine->GetZoom(0);
  EXPECT_NEAR(players[0].engine->GetZoom(0), start[0] + 12 * 0.05f, 1e-3f);
}

// Xlib keeps one error handler for the whole process; a host toolkit saves
// and restores it around its own X calls (GTK's error traps) on its own
// thread. A save and restore that spans the end of one playback and the
// start of the next must leave X errors reaching the host's handler: they
// had sent SDL's handler into a loop with itself, the render thread
// spinning in it for good at the next X error.
int g_hostXErrors = 0;
int CountHostXError(Display*, XErrorEvent*) { return ++g_hostXErrors, 0; }

TEST_F(EnginePlaybackTest, XErrorsStillReachTheHostAfterItsHandlerWasSavedAcrossPlaybacks) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler(&CountHostXError);
  PictureLog log;
  StopFirst stopFirst{*engine_};
  ASSERT_EQ(Start(SamplePath("front_1080p30.mp4")), 0);
  ASSERT_TRUE(log.WaitForCount(3, 10s));
  const XErrorHandler saved = XSetErrorHandler(&CountHostXError);  // a toolkit's trap begins
  engine_->Stop();
  XSetErrorHandler(saved);  // ... and ends, putting back what it found
  ASSERT_EQ(Start(SamplePath("front_1080p30.mp4")), 0);
  ASSERT_TRUE(log.WaitForCount(6, 10s));

  // An X error of the host's own: a window that does not exist.
  auto answered = std::make_shared<std::promise<void>>();
  std::future<void> done = answered->get_future();
  std::thread([display, answered] {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, 0x3FFFFF, &attributes);
    answered->set_value();
  }).detach();
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready) << "the X error handler loops";
  EXPECT_EQ(g_hostXErrors, 1);
  XCloseDisplay(display);
}

TEST_F(EnginePlaybackTest, PlayingRefusesInitAndWindowChangesButNotPlay) {
  PictureLog log;
  StopFirst stopFirst{*engine_};
  ASSERT_EQ(Start(SamplePath("front_1080p30.mp4")), 0);
  ASSERT_TRUE(log.WaitForCount(5, 10s));
  EXPECT_EQ(engine_->IsPlaying(), 1);

  OpenParams other(SamplePath("front_1080p60_sbtl.mp4"));
  EXPECT_EQ(engine_->Init(other.get()), 21);
  EXPECT_STREQ(engine_->GetErrorText(), "error: the player is playing video, please stop it first;\n");
  EXPECT_EQ(engine_->SetWindowRect(0, 0, 100, 100), 21);
  EXPECT_STREQ(engine_->GetErrorText(), "error: can not create window while playing;\n");
  EXPECT_EQ(events_.Play(*engine_), 0) << "a second Play does nothing";

  // The window is known now: a rectangle starts at 0 and fits inside it.
  EXPECT_EQ(engine_->SetViewport(-5, 0, 10000, 10000, 0), 0);
  {
    auto view = EngineTestAccess::State(*engine_).view.Lock();
    EXPECT_EQ(view->viewports.viewport_rect[0].x, 0);
    EXPECT_EQ(view->viewports.viewport_rect[0].width, kWindowWidth);
    EXPECT_EQ(view->viewports.viewport_rect[0].height, kWindowHeight);
    EXPECT_EQ(view->viewports.pending_viewport_change, 0) << "the render thread applied it before SetViewport returned";
  }
  // A draw mode change is applied by the render thread: it resets the angles.
  engine_->SetViewAngles(10, 20, 30, 0);
  EXPECT_EQ(engine_->SetDrawMode(2, 0), 0);
  float a0 = 1, a1 = 1, a2 = 1;
  engine_->GetViewAngles(0, &a0, &a1, &a2);
  EXPECT_EQ(a0 + a1 + a2, 0.0f);

  // The first media plays on untouched, in order (a loaded machine may drop
  // a late picture, never show one twice or go back).
  const size_t before = log.Count();
  ASSERT_TRUE(log.WaitForCount(before + 15, 10s));
  const auto shown = log.Entries();
  EXPECT_TRUE(CodesAscend(shown, 0, shown.back().code));
  engine_->Stop();
  EXPECT_EQ(events_.ends(), 1);
}

TEST_F(EnginePlaybackTest, MonoAndSurroundSoundPlayAsStereo) {
  for (const int channels : {1, 6}) {
    SCOPED_TRACE(channels);
    const std::string path = ShortSampleAs("sound_" + std::to_string(channels) + ".mp4",
                                           "-c:v copy -c:a aac -ac " + std::to_string(channels));
    PictureLog log;
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(path));
    EXPECT_TRUE(CodesAscend(log.Entries(), 0, 59));
    EXPECT_GT(log.Entries().back().clock_ms, 1800) << "the sound drove the clock to the end";
  }
}

// Sound codecs whose frames are not a power of two long (MPEG audio 1152
// samples, AC-3 1536) in the containers that carry them: the sound, and
// with it the picture, keeps real time. A device buffer of one audio frame
// made SDL call back at 0.56 times real time, and 2 s played in 3.5 s.
TEST_F(EnginePlaybackTest, SoundOfAnyFrameLengthKeepsRealTime) {
  struct Case {
    const char* file;
    const char* codecs;
  };
  const Case cases[] = {
      {"sound_mp2.ts", "-c:v copy -c:a mp2"},
      {"sound_ac3.mp4", "-c:v copy -c:a ac3"},
      {"sound_mp2.mpg", "-c:v mpeg2video -q:v 2 -c:a mp2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = ShortSampleAs(c.file, c.codecs);
    PictureLog log;
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(path));
    ExpectRealTime(log.Entries());
  }
}

// A desktop without a working sound device (here: no sound driver at all)
// plays the recording all the same, in real time, and says why it is silent.
// It failed with "can't open audio for SDL".
TEST_F(EnginePlaybackTest, WithoutASoundDeviceTheRecordingPlaysSilently) {
  const std::string driver = std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  PictureLog log;
  PlayToTheEnd(SamplePath("front_1080p30_short.mp4"));
  setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
  EXPECT_THAT(engine_->GetErrorText(), ::testing::StartsWith("caution: no sound device ("));
  EXPECT_TRUE(CodesAscend(log.Entries(), 0, 59));
  ExpectRealTime(log.Entries());
}

// ---------------------------------------------------------------- seeking

TEST_F(EnginePlaybackTest, SeekLandsOnWholeSecondsWithinTheDuration) {
  PictureLog log;
  StopFirst stopFirst{*engine_};
  ASSERT_EQ(Start(SamplePath("front_1080p30.mp4")), 0);
  ASSERT_TRUE(log.WaitForCount(3, 10s));
  const ISS_TimeTriple d = engine_->GetDuration();
  ASSERT_EQ(d.seconds * 1000 + d.milliseconds, 8000);

  EXPECT_EQ(engine_->Seek(d.minutes, d.seconds, d.milliseconds), 21);
  EXPECT_STREQ(engine_->GetErrorText(), "error: invalid seeking time: out of video time duration;\n");
  EXPECT_EQ(engine_->IsPlaying(), 1);

  ASSERT_EQ(engine_->Seek(0, 5, 500), 0);
  ASSERT_TRUE(WaitForCode(log, 60));
  const auto shown = log.Entries();
  const auto landed = std::find_if(shown.begin(), shown.end(), [](const auto& e) { return e.code >= 60; });
  EXPECT_EQ(landed->code, 150) << "5.5 s lands on 5 s";
  EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), [](const auto& e) { return e.code > 60 && e.code < 150; }));
  // Whole seconds of the clock plus one; the sound that sets the clock may
  // start a few milliseconds before the picture.
  const int64_t position = engine_->GetPlayPosition();
  EXPECT_GE(position, 5);
  EXPECT_LE(position, 7);

  // One millisecond short of the end is accepted, lands on 7 s and plays out.
  ASSERT_EQ(engine_->Seek(d.minutes, d.seconds, d.milliseconds - 1), 0);
  ASSERT_TRUE(events_.WaitForEnd(10s));
  const auto after = log.Entries();
  const auto last = std::find_if(after.begin(), after.end(), [](const auto& e) { return e.code == 210; });
  ASSERT_NE(last, after.end());
  EXPECT_TRUE(CodesAscend({last, after.end()}, 210, 239));
  EXPECT_EQ(events_.ends(), 1);
}

// A seek into two seconds of undecodable video (its bytes scrambled, the
// sound intact): the sound queue fills long before a picture comes. The
// sound then plays on over the hole, and the picture follows from the next
// key frame to the end. Waiting for pictures before the sound stalled the
// reader on the full sound queue for ever.
TEST_F(EnginePlaybackTest, ASeekIntoUndecodableVideoPlaysOnAfterIt) {
  const std::string path = ScratchPath("video_hole.mp4");
  ASSERT_TRUE(RunCommand("ffmpeg -loglevel error -y -i " + SamplePath("front_1080p30.mp4") +
                         " -c copy -bsf:v 'noise=amount=if(between(pts*tb\\,3\\,4.99)\\,1\\,0)' " + path));
  PictureLog log;
  StopFirst stopFirst{*engine_};
  ASSERT_EQ(Start(path), 0) << engine_->GetErrorText();
  ASSERT_TRUE(log.WaitForCount(3, 10s));
  ASSERT_EQ(engine_->Seek(0, 3, 0), 0);
  ASSERT_TRUE(events_.WaitForEnd(15s)) << "played on to the end";
  const auto shown = log.Entries();
  const auto resumed = std::find_if(shown.begin(), shown.end(), [](const auto& e) { return e.code >= 90; });
  ASSERT_NE(resumed, shown.end());
  EXPECT_EQ(resumed->code, 150) << "from the key frame after the hole";
  EXPECT_EQ(shown.back().code, 239);
}

// Seeks come while the sound plays: each one forgets the sound converted
// for the old place while the device callback may be mixing it. A second
// caller of the callback makes the two meet on every seek, not only when
// the device thread happens to run. Afterwards the picture lands where the
// last seek asked and the sound still drives the clock.
TEST_F(EnginePlaybackTest, SeeksWhileTheSoundPlaysLeaveItConsistent) {
  PictureLog log;
  StopFirst stopFirst{*engine_};
  ASSERT_EQ(Start(SamplePath("front_1080p30.mp4")), 0);
  ASSERT_TRUE(log.WaitForCount(3, 10s));
  std::atomic<bool> seeking{true};
  std::thread mixer([&] {
    std::vector<uint8_t> stream(4096);
    while (seeking) {
      domeview::ISS_DomeviewImpl::AudioCallback(engine_.get(), stream.data(), int(stream.size()));
      std::this_thread::sleep_for(1ms);
    }
  });
  for (int i = 0; i < 12; ++i) {
    ASSERT_EQ(engine_->Seek(0, i % 2 ? 6 : 1, 0), 0);
    EXPECT_LE(EngineTestAccess::Audio(*engine_).BytesLeft(), uint32_t(domeview::kAudioBufferBytes));
    log.WaitForNext(2);
  }
  seeking = false;
  mixer.join();
  const size_t before = log.Count();
  ASSERT_TRUE(log.WaitForCount(before + 10, 10s)) << "playback goes on after the seeks";
  const auto shown = log.Entries();
  const std::vector<PictureLog::Entry> after(shown.begin() + before, shown.end());
  EXPECT_GE(after.front().code, 180) << "the last seek went to 6 s";
  EXPECT_TRUE(CodesAscend(after, after.front().code, after.back().code));
  EXPECT_GE(after.back().clock_ms, 6000) << "the sound drives the clock from the last seek's place";
}

// ---------------------------------------------------------------- pause and stepping

class EnginePauseTest : public EnginePlaybackTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EnginePauseTest, PauseHoldsPictureAndClockResumeGoesOn) {
  PictureLog log;
  StopFirst stopFirst{*engine_};
  ASSERT_GE(PlayAndPauseAt(SamplePath(GetParam()), log, 30), 30);
  const size_t shownAtPause = log.Count();
  const int64_t clockAtPause = log.Entries().back().clock_ms;
  const int64_t positionAtPause = engine_->GetPlayPosition();
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(log.Count(), shownAtPause) << "no picture while paused";
  EXPECT_EQ(engine_->GetPlayPosition(), positionAtPause);

  EXPECT_EQ(engine_->Resume(), 0);
  ASSERT_TRUE(log.WaitForCount(shownAtPause + 20, 10s));
  const auto shown = log.Entries();
  EXPECT_LT(shown[shownAtPause].clock_ms - clockAtPause, 400) << "the clock stood still while paused";
  EXPECT_TRUE(CodesAscend(shown, 0, shown.back().code)) << "in order across the pause";
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutSound, EnginePauseTest,
                         ::testing::Values("front_1080p30.mp4", "front_1080p30_silent.mp4"));

// Without sound the reader waits on a full video queue when the pause
// comes, so the re-reading of stepping back races with it.
class EngineStepTest : public EnginePlaybackTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EngineStepTest, StepsForwardAndBackOnePictureAtATime) {
  PictureLog log;
  StopFirst stopFirst{*engine_};
  const int c = PlayAndPauseAt(SamplePath(GetParam()), log, 75);
  ASSERT_GE(c, 75);

  std::vector<int> steps;
  auto step = [&](bool forward) {
    const size_t before = log.Count();
    engine_->StepFrame(forward);
    steps.push_back(log.WaitForCount(before + 1, 5s) ? log.LastCode() : -1);
  };
  step(true), step(true), step(true);  // through pictures waiting in the ring
  for (int i = 0; i < 45; ++i) step(false);  // through the ring's history, then re-read twice
  step(true);

  std::vector<int> expected = {c + 1, c + 2, c + 3};
  for (int i = 0; i < 45; ++i) expected.push_back(c + 2 - i);
  expected.push_back(c - 41);
  EXPECT_EQ(::testing::PrintToString(steps), ::testing::PrintToString(expected));
  EXPECT_EQ(engine_->GetPlayPosition(), (c - 41) / 30 + 1) << "the clock follows the stepped picture";

  engine_->Resume();
  ASSERT_TRUE(log.WaitForCount(log.Count() + 10, 10s)) << "playback goes on after stepping";
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutSound, EngineStepTest,
                         ::testing::Values("front_1080p30.mp4", "front_1080p30_silent.mp4"));

TEST_F(EnginePlaybackTest, SteppingBackStopsAtTheFirstPicture) {
  PictureLog log;
  StopFirst stopFirst{*engine_};
  const int paused = PlayAndPauseAt(SamplePath("front_1080p30_short.mp4"), log, 6);
  ASSERT_GE(paused, 6);
  for (int code = paused - 1; code >= 0; --code) {
    engine_->StepFrame(false);
    ASSERT_EQ(log.WaitForNext(), code);
  }
  const size_t atFirst = log.Count();
  engine_->StepFrame(false);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(log.Count(), atFirst) << "nothing older than the first picture";
  engine_->StepFrame(true);
  EXPECT_EQ(log.WaitForNext(), 1);
}

// ---------------------------------------------------------------- the host's window

TEST_F(EnginePlaybackTest, PlaysInTheHostsWindowAndPostsItsNotifications) {
  HostWindow host(kWindowWidth, kWindowHeight);
  host.RegisterChildId();
  PictureLog log;
  StopFirst stopFirst{*engine_};
  ASSERT_EQ(Start(SamplePath("front_1080p30.mp4"), host.child()), 0) << engine_->GetErrorText();
  ASSERT_TRUE(log.WaitForCount(5, 10s));
  {
    auto view = EngineTestAccess::State(*engine_).view.Lock();
    EXPECT_EQ(view->window_width, kWindowWidth);
    EXPECT_EQ(view->window_height, kWindowHeight);
  }
  // A real double-click on the X11 window reaches SDL only through the
  // input the render thread selected on it.
  const std::string id = std::to_string(host.child_id());
  ASSERT_TRUE(RunCommand("xdotool mousemove --window " + id + " 40 40 click --repeat 2 --delay 60 1"));
  auto count = [](const std::vector<HostWindow::Message>& messages, uint32_t number) {
    return std::count_if(messages.begin(), messages.end(), [&](const auto& m) { return m.message == number; });
  };
  EXPECT_TRUE(host.PumpUntil([&](const auto& m) { return count(m, platform::kMsgDoubleClicked) > 0; }, 5s));
  // The middle button's double-click is a message of its own.
  ASSERT_TRUE(RunCommand("xdotool mousemove --window " + id + " 40 40 click --repeat 2 --delay 60 2"));
  EXPECT_TRUE(host.PumpUntil([&](const auto& m) { return count(m, platform::kMsgMiddleDoubleClicked) > 0; }, 5s));

  const std::string path = "/recordings/DCIMA/20240615_103000.MP4";
  const std::string tooLong(300, 'x');
  for (const std::string& dropped : {tooLong, path}) {
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    drop.drop.file = SDL_strdup(dropped.c_str());
    ASSERT_EQ(SDL_PushEvent(&drop), 1);
  }
  ASSERT_TRUE(host.PumpUntil([&](const auto& m) { return count(m, platform::kMsgFileDropped) > 0; }, 5s));
  std::this_thread::sleep_for(300ms);
  host.PumpUntil([](const auto&) { return true; }, 0ms);
  const auto messages = host.messages();
  EXPECT_EQ(count(messages, platform::kMsgDoubleClicked), 1);
  EXPECT_EQ(count(messages, platform::kMsgMiddleDoubleClicked), 1);
  ASSERT_EQ(count(messages, platform::kMsgFileDropped), 1) << "the over-long path is refused";
  const auto dropped = std::find_if(messages.begin(), messages.end(),
                                    [](const auto& m) { return m.message == platform::kMsgFileDropped; });
  EXPECT_EQ(dropped->text, path);
}

struct RetryCase {
  int idAppearsAt;  // attempt at which the host's window gets its X11 window; 0 never
  int playResult;
  int failCode;
};

class EngineNativeWindowTest : public EnginePlaybackTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(EngineNativeWindowTest, NativeWindowIsTriedFourTimes) {
  const RetryCase retry = GetParam();
  HostWindow host(kWindowWidth, kWindowHeight);
  std::atomic<int> attempts{0};
  domeview::TestHooks().native_window_attempt = [&](int attempt) {
    attempts = attempt;
    if (attempt == retry.idAppearsAt) host.RegisterChildId();
  };
  PictureLog log;
  StopFirst stopFirst{*engine_};
  EXPECT_EQ(Start(SamplePath("front_1080p30_short.mp4"), host.child()), retry.playResult);
  EXPECT_EQ(attempts, retry.idAppearsAt ? retry.idAppearsAt : 4);
  EXPECT_EQ(events_.fail_code(), retry.failCode);
  if (retry.playResult != 0) {
    EXPECT_EQ(std::string(engine_->GetErrorText()).rfind("error: unable to create sdl window from native window: ", 0),
              0u);
    // The engine is usable again once the window is there.
    domeview::TestHooks().native_window_attempt = nullptr;
    host.RegisterChildId();
    ASSERT_EQ(Start(SamplePath("front_1080p30_short.mp4"), host.child()), 0);
  }
  EXPECT_TRUE(log.WaitForCount(5, 10s));
}

INSTANTIATE_TEST_SUITE_P(Attempts, EngineNativeWindowTest,
                         ::testing::Values(RetryCase{1, 0, 0}, RetryCase{4, 0, 0}, RetryCase{0, 21, 20}));

TEST_F(EnginePlaybackTest, ALogoThatCannotBeLoadedFailsPlay) {
  ASSERT_EQ(Open(SamplePath("front_1080p30_short.mp4")), 0);
  open_->get()->need_logo = 1;
  open_->get()->logo_path = "/no/such/logo.png";
  EXPECT_EQ(events_.Play(*engine_), 21);
  EXPECT_EQ(events_.fail_code(), 21);
  EXPECT_NE(std::string(engine_->GetErrorText()).find("picture file"), std::string::npos) << engine_->GetErrorText();
  EXPECT_EQ(engine_->IsPlaying(), 0);

  // Without a fail callback the failure still reaches Play, and the end is
  // reported instead.
  PlaybackEvents withoutFail;
  ASSERT_EQ(engine_->Init(open_->get()), 0);
  EXPECT_EQ(engine_->Play(nullptr, nullptr, &PlaybackEvents::OnEnd, &withoutFail, nullptr), 21);
  EXPECT_EQ(engine_->IsPlaying(), 0);
  EXPECT_TRUE(withoutFail.WaitForEnd(5s));
}

// ---------------------------------------------------------------- sound

TEST_F(EnginePlaybackTest, AudioCallbackPlaysSilenceWhenItHasNothingToMix) {
  ASSERT_EQ(Open(SamplePath("front_1080p30_short.mp4")), 0);
  domeview::video_state& vs = EngineTestAccess::State(*engine_);
  auto callbackLeaves = [&] {
    std::vector<uint8_t> stream(4096, 0x5A);  // what an earlier buffer left behind
    domeview::ISS_DomeviewImpl::AudioCallback(engine_.get(), stream.data(), int(stream.size()));
    const bool silent = std::all_of(stream.begin(), stream.end(), [](uint8_t b) { return b == 0; });
    return std::make_pair(silent, EngineTestAccess::Clock(*engine_).Read());
  };
  EXPECT_EQ(callbackLeaves(), std::make_pair(true, int64_t{0})) << "no picture yet: the sound waits";
  vs.ring.pictures_ready = true;
  EXPECT_EQ(callbackLeaves(), std::make_pair(true, int64_t{0})) << "the renderer is not drawing yet: it waits";
  EngineTestAccess::RenderReady(*engine_) = true;
  EXPECT_EQ(callbackLeaves(), std::make_pair(true, int64_t{1024}))
      << "an empty queue still moves the clock by one device buffer";
}

}  // namespace
}  // namespace enginetest
