// The engine's contract without playback: the slot order, error codes and
// texts, the view fields, the media rules that Init works out (stream
// choice, duration) and PrepareCalibration.

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "calib/calibration_choice.h"
#include "engine_test_support.h"
#include "silent_server.h"
#include "media_input.h"
#include "platform/paths.h"
#include "packet_queue.h"
#include "frame_ring.h"

namespace enginetest {
namespace {

// The virtual-table position of a member function (Itanium C++ ABI: a
// pointer to a virtual member holds 1 + its byte offset in the table).
template <typename Member>
size_t SlotOf(Member member) {
  struct {
    uintptr_t pointer;
    ptrdiff_t adjustment;
  } raw;
  static_assert(sizeof(member) == sizeof(raw));
  std::memcpy(&raw, &member, sizeof(raw));
  return (raw.pointer - 1) / sizeof(void*);
}

TEST(EngineInterfaceTest, SlotsKeepTheirVirtualTablePositions) {
  using D = ISS_Domeview;
  EXPECT_EQ(SlotOf(&D::Init), 0u);
  EXPECT_EQ(SlotOf(&D::SetDrawMode), 1u);
  EXPECT_EQ(SlotOf(&D::SetWindowRect), 2u);
  EXPECT_EQ(SlotOf(&D::SetNativeWindow), 3u);
  EXPECT_EQ(SlotOf(&D::SetViewport), 4u);
  EXPECT_EQ(SlotOf(&D::DisableViewport), 5u);
  EXPECT_EQ(SlotOf(&D::GetErrorText), 6u);
  EXPECT_EQ(SlotOf(&D::GetPlayTime), 7u);
  EXPECT_EQ(SlotOf(&D::GetPlayPosition), 8u);
  EXPECT_EQ(SlotOf(&D::GetDuration), 9u);
  EXPECT_EQ(SlotOf(&D::GetReserved), 10u);
  EXPECT_EQ(SlotOf(&D::Seek), 11u);
  EXPECT_EQ(SlotOf(&D::Play), 12u);
  EXPECT_EQ(SlotOf(&D::GetZoom), 13u);
  EXPECT_EQ(SlotOf(&D::GetViewAngles), 14u);
  EXPECT_EQ(SlotOf(&D::SetAngleLimits), 15u);
  EXPECT_EQ(SlotOf(&D::SetViewAngles), 16u);
  EXPECT_EQ(SlotOf(&D::SetVolume), 17u);
  EXPECT_EQ(SlotOf(&D::IsPlaying), 18u);
  EXPECT_EQ(SlotOf(&D::Stop), 19u);
  EXPECT_EQ(SlotOf(&D::Pause), 20u);
  EXPECT_EQ(SlotOf(&D::Resume), 21u);
  EXPECT_EQ(SlotOf(&D::PrepareCalibration), 22u);
  EXPECT_EQ(SlotOf(&D::GetVideoSize), 23u);
  EXPECT_EQ(SlotOf(&D::StepFrame), 24u);
}

TEST(EngineInterfaceTest, DestroyAcceptsNull) { EXPECT_EQ(DestroyDomeview(nullptr), 0); }

// Creating and destroying engines, with or without a media opened, leaves
// no heap behind; the first cycles may set up what lives for the whole
// process, and decoder threads leave a little in the allocator's caches.
TEST(EngineInterfaceTest, CreateAndDestroyLeaveNoHeapBehind) {
  OpenParams open(SamplePath("front_1080p30_short.mp4"));
  const auto cycle = [&](bool init) {
    ISS_Domeview* engine = CreateDomeview();
    if (init) {
      EXPECT_EQ(engine->Init(open.get()), 0);
    }
    DestroyDomeview(engine);
  };
  for (bool init : {false, true}) {
    for (int i = 0; i < 5; ++i) cycle(init);
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 100; ++i) cycle(init);
    const size_t after = mallinfo2().uordblks;
    EXPECT_LT(after > before ? after - before : 0, 100u * 1024) << "bytes over 100 cycles, Init " << init;
  }
}

TEST(EngineInterfaceTest, FailedInitsLeaveTheEngineUsable) {
  Engine engine = NewEngine();
  std::string error;
  const std::string soundOnly = ScratchPath("sound_only.mp4");
  ASSERT_TRUE(Remux(soundOnly, {{SamplePath("front_1080p30.mp4"), AVMEDIA_TYPE_AUDIO}}, &error)) << error;

  OpenParams missing(ScratchPath("no_such_file.mp4"));
  EXPECT_EQ(engine->Init(missing.get()), 15);
  EXPECT_EQ(std::string(engine->GetErrorText()),
            "error: couldn't open input stream: " + ScratchPath("no_such_file.mp4") + ": No such file or directory;\n");

  // Text named like a recording: the media library's reason, not a bare code.
  const std::string text = ScratchPath("text.mp4");
  std::ofstream(text) << "not a recording at all\n";
  OpenParams notMedia(text);
  EXPECT_EQ(engine->Init(notMedia.get()), 15);
  EXPECT_EQ(std::string(engine->GetErrorText()).rfind("error: couldn't open input stream: " + text + ": Invalid data found", 0),
            0u)
      << engine->GetErrorText();

  // A pipe named like a recording would block the open for good: refused
  // at once, by Init, PrepareCalibration and GetVideoSize alike.
  const std::string fifo = ScratchPath("pipe.mp4");
  std::filesystem::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  OpenParams pipe(fifo);
  EXPECT_EQ(engine->Init(pipe.get()), 15);
  EXPECT_NE(std::string(engine->GetErrorText()).find("is not a regular file"), std::string::npos)
      << engine->GetErrorText();
  EXPECT_EQ(engine->PrepareCalibration(fifo.c_str(), ScratchPath("pipe.inf").c_str()), 21);
  EXPECT_NE(std::string(engine->GetErrorText()).find("is not a regular file"), std::string::npos);
  int pipeWidth = 0, pipeHeight = 0;
  EXPECT_EQ(engine->GetVideoSize(&pipeWidth, &pipeHeight), 21);
  std::filesystem::remove(fifo);

  OpenParams noVideo(soundOnly);
  EXPECT_EQ(engine->Init(noVideo.get()), 16);
  EXPECT_STREQ(engine->GetErrorText(), "error: can not find a video stream.\n");
  EXPECT_EQ(engine->Play(nullptr, nullptr, nullptr, nullptr, nullptr), 21) << "no media is open";

  OpenParams good(SamplePath("front_1080p30.mp4"));
  EXPECT_EQ(engine->Init(good.get()), 0);
  EXPECT_STREQ(engine->GetErrorText(), "error: no media is open, call Init first;\n")
      << "the last failure stays until the next one";
  int width = 0, height = 0;
  EXPECT_EQ(engine->GetVideoSize(&width, &height), 0);
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1080);
}

// A recording whose sound track cannot be decoded still plays its picture,
// and says so.
TEST(EngineInterfaceTest, ADamagedSoundTrackLeavesThePictureToPlay) {
  const std::string damaged = ScratchPath("damaged_sound.mp4");
  std::filesystem::copy_file(SamplePath("front_1080p30_short.mp4"), damaged,
                             std::filesystem::copy_options::overwrite_existing);
  std::string error;
  ASSERT_TRUE(DamageSoundHeader(damaged, &error)) << error;
  Engine engine = NewEngine();
  OpenParams open(damaged);
  testing::internal::CaptureStdout();
  ASSERT_EQ(engine->Init(open.get()), 0) << engine->GetErrorText();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("caution: the sound track cannot be played"), std::string::npos) << printed;
  EXPECT_NE(std::string(engine->GetErrorText()).find("playing the picture without sound"), std::string::npos);
  EXPECT_EQ(EngineTestAccess::State(*engine).audio_stream_index, -1);

  PictureLog log;
  PlaybackEvents events;
  StopFirst stopFirst{*engine};
  engine->SetWindowRect(0, 0, 320, 180);
  ASSERT_EQ(events.Play(*engine), 0) << engine->GetErrorText();
  ASSERT_TRUE(events.WaitForEnd(20s));
  EXPECT_TRUE(CodesAscend(log.Entries(), 0, 59));
}

// A later sound track whose decoder does not open is passed over: the
// earlier track that opened stays the sound, with its own decoder.
TEST(EngineInterfaceTest, ASoundTrackThatDoesNotOpenLeavesAnEarlierOneToPlay) {
  const std::string two = ScratchPath("good_then_damaged_sound.mp4");
  const std::string sample = SamplePath("front_1080p30_short.mp4");
  std::string error;
  ASSERT_TRUE(Remux(two, {{sample, AVMEDIA_TYPE_AUDIO}, {sample, AVMEDIA_TYPE_AUDIO}, {sample, AVMEDIA_TYPE_VIDEO}},
                    &error))
      << error;
  ASSERT_TRUE(DamageSoundHeader(two, &error, 1)) << error;
  Engine engine = NewEngine();
  OpenParams open(two);
  testing::internal::CaptureStdout();
  ASSERT_EQ(engine->Init(open.get()), 0) << engine->GetErrorText();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.find("caution"), std::string::npos) << printed;
  EXPECT_EQ(EngineTestAccess::State(*engine).audio_stream_index, 0);
  ASSERT_TRUE(EngineTestAccess::Audio(*engine).HasSound()) << engine->GetErrorText();
  EXPECT_EQ(EngineTestAccess::Audio(*engine).stream_index(), 0);

  // It plays to its end driven by that sound.
  PictureLog log;
  PlaybackEvents events;
  StopFirst stopFirst{*engine};
  engine->SetWindowRect(0, 0, 320, 180);
  ASSERT_EQ(events.Play(*engine), 0) << engine->GetErrorText();
  ASSERT_TRUE(events.WaitForEnd(20s));
  EXPECT_TRUE(CodesAscend(log.Entries(), 0, 59));
  EXPECT_GT(EngineTestAccess::Clock(*engine).ToMs(EngineTestAccess::Clock(*engine).Read()), 1500);
}

// The host's once-a-second reads answer from what Init published while a
// Seek, Stop or Play start-up holds the host-call lock (a seek without
// sound can hold it for seconds).
TEST(EngineInterfaceTest, PositionDurationAndSizeDoNotWaitForPlaybackWork) {
  Engine engine = NewEngine();
  OpenParams open(SamplePath("front_1080p30_short.mp4"));
  ASSERT_EQ(engine->Init(open.get()), 0) << engine->GetErrorText();
  struct Reads {
    ISS_TimeTriple duration;
    int64_t position;
    int width = 0, height = 0, size_code = -1;
  };
  std::unique_lock<std::mutex> busy(EngineTestAccess::ControlLock(*engine));
  auto reads = std::async(std::launch::async, [&] {
    Reads r{engine->GetDuration(), engine->GetPlayPosition()};
    r.size_code = engine->GetVideoSize(&r.width, &r.height);
    return r;
  });
  const bool answered = reads.wait_for(3s) == std::future_status::ready;
  busy.unlock();
  ASSERT_TRUE(answered) << "the reads wait for the host-call lock";
  const Reads r = reads.get();
  EXPECT_EQ(r.duration.minutes * 60000 + r.duration.seconds * 1000 + r.duration.milliseconds, 2000);
  EXPECT_EQ(r.position, 1) << "the clock at the start";
  EXPECT_EQ(r.size_code, 0);
  EXPECT_EQ(r.width, 1920);
  EXPECT_EQ(r.height, 1080);
}

TEST(EngineInterfaceTest, GetVideoSizeWithoutMediaFails) {
  Engine engine = NewEngine();
  int width = 0, height = 0;
  EXPECT_EQ(engine->GetVideoSize(&width, &height), 21);
}

TEST(EngineInterfaceTest, ViewportFourIsRefusedWithTheIndexMessage) {
  Engine engine = NewEngine();
  const char* kMessage = "error: invalid viewport index: 4: we support at most 4 viewports;\n";
  float a = 0;
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"SetDrawMode", [&] { return engine->SetDrawMode(2, 4); }},
      {"SetViewport", [&] { return engine->SetViewport(0, 0, 10, 10, 4); }},
      {"DisableViewport", [&] { return engine->DisableViewport(4); }},
      {"SetAngleLimits", [&] { return engine->SetAngleLimits(0, 1, 0, 1, 0, 1, 4); }},
      {"GetViewAngles", [&] { return engine->GetViewAngles(4, &a, &a, &a); }},
  };
  for (const auto& [name, call] : calls) {
    engine->DisableViewport(9);  // the text is never cleared: start each call from another one
    EXPECT_EQ(call(), 21) << name;
    EXPECT_STREQ(engine->GetErrorText(), kMessage) << name;
  }
  engine->DisableViewport(9);
  EXPECT_EQ(engine->GetZoom(4), 0.0f);
  EXPECT_STREQ(engine->GetErrorText(), kMessage);
  EXPECT_EQ(engine->SetViewport(0, 0, 10, 10, -1), 21);
}

TEST(EngineInterfaceTest, ViewAnglesWrapThenStopAtTheLimitsAndAreReadOnlyWhilePlaying) {
  Engine engine = NewEngine();
  // No playback runs: the test reads the stored angles as it goes.
  const float* stored = EngineTestAccess::State(*engine).view.Lock()->viewports.view_angle[1];
  EXPECT_EQ(engine->SetAngleLimits(-30, 30, -180, 180, -180, 180, 1), 0);
  EXPECT_EQ(engine->SetViewAngles(190, 45.7f, -200, 1), 0);
  EXPECT_EQ(stored[0], -30.0f) << "190 wraps to -170, then stops at the limit";
  EXPECT_EQ(stored[1], 45.0f) << "whole degrees";
  EXPECT_EQ(stored[2], -180.0f) << "a truncating remainder leaves -200 below -180";

  EXPECT_EQ(engine->SetViewAngles(1, 2, 3, 7), 0) << "an index above 3 is reported and ignored";
  EXPECT_EQ(stored[0], -30.0f);
  float a0 = 7, a1 = 7, a2 = 7;
  EXPECT_EQ(engine->GetViewAngles(1, &a0, &a1, &a2), 21) << "no renderer before Play";
  EXPECT_STREQ(engine->GetErrorText(), "error: view angles are known only while playing;\n");
  EXPECT_EQ(a0 + a1 + a2, 21.0f) << "outputs untouched";

  OpenParams open(SamplePath("front_1080p30_short.mp4"));
  ASSERT_EQ(engine->Init(open.get()), 0);
  engine->SetViewAngles(100, 0, 0, 1);
  EXPECT_EQ(stored[0], 100.0f) << "Init puts every limit back to -180..180";
}

TEST(EngineInterfaceTest, AnInvalidDrawModeIsRefusedAndChangesNothing) {
  Engine engine = NewEngine();
  ASSERT_EQ(engine->SetDrawMode(5, 2), 0);
  for (const int mode : {7, -1}) {
    EXPECT_EQ(engine->SetDrawMode(mode, 2), 21);
    EXPECT_EQ(std::string(engine->GetErrorText()), "error: invalid draw mode " + std::to_string(mode) + ";\n");
  }
  EXPECT_EQ(EngineTestAccess::State(*engine).view.Lock()->viewports.draw_mode[2], 5);
}

// ---------------------------------------------------------------- media rules

ISS_TimeTriple DurationOf(const std::string& media) {
  Engine engine = NewEngine();
  OpenParams open(media);
  EXPECT_EQ(engine->Init(open.get()), 0) << media << ": " << engine->GetErrorText();
  return engine->GetDuration();
}

int64_t Ms(const ISS_TimeTriple& t) { return (int64_t{t.minutes} * 60 + t.seconds) * 1000 + t.milliseconds; }

int64_t StreamMs(const std::string& path, AVMediaType type) {
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return -1;
  avformat_find_stream_info(input, nullptr);
  const int index = av_find_best_stream(input, type, -1, -1, nullptr, 0);
  const AVStream* stream = input->streams[index];
  const auto ms = static_cast<int64_t>(stream->duration * av_q2d(stream->time_base) * 1000.0);
  avformat_close_input(&input);
  return ms;
}

TEST(EngineMediaTest, SixtyFramesASecondWithSoundTakesTheSoundsDuration) {
  samplegen::RecordingSpec spec;
  spec.path = "p60_audio.mp4";
  spec.width = 640, spec.height = 360, spec.fps = 60, spec.frames = 150;  // 2.5 s: not whole sound frames
  const std::string path = MakeRecording(spec);
  const int64_t sound = StreamMs(path, AVMEDIA_TYPE_AUDIO);
  ASSERT_NE(sound, StreamMs(path, AVMEDIA_TYPE_VIDEO)) << "the fixture must tell the two apart";
  EXPECT_EQ(Ms(DurationOf(path)), sound);
}

TEST(EngineMediaTest, FrameCountWinsOverAShorterStreamDuration) {
  samplegen::RecordingSpec spec;
  spec.path = "p25_300.mp4";
  spec.width = 320, spec.height = 180, spec.fps = 25, spec.frames = 300, spec.audio = false;
  const std::string path = MakeRecording(spec);
  std::string error;
  ASSERT_TRUE(SetFirstTrackDuration(path, 10.0, &error)) << error;
  ASSERT_EQ(StreamMs(path, AVMEDIA_TYPE_VIDEO), 10000) << "the stream now claims 10 s";
  const ISS_TimeTriple d = DurationOf(path);
  EXPECT_EQ(d.minutes, 0);
  EXPECT_EQ(d.seconds, 12);
  EXPECT_EQ(d.milliseconds, 0);
}

TEST(EngineMediaTest, DurationsOfTheSamples) {
  EXPECT_EQ(Ms(DurationOf(SamplePath("front_1080p30.mp4"))), 8000);
  // No frame count in a transport stream: the sound's duration.
  EXPECT_EQ(Ms(DurationOf(SamplePath("front_1080p30.ts"))), StreamMs(SamplePath("front_1080p30.ts"), AVMEDIA_TYPE_AUDIO));
}

TEST(EngineMediaTest, StreamsOfUnknownLengthReportOneHundredMinutes) {
  std::string error;
  const std::string flv = ScratchPath("front.flv");
  ASSERT_TRUE(Remux(flv, {{SamplePath("front_1080p30.mp4"), AVMEDIA_TYPE_VIDEO}}, &error)) << error;
  const ISS_TimeTriple flvDuration = DurationOf(flv);
  EXPECT_EQ(flvDuration.minutes, 100);
  EXPECT_EQ(flvDuration.seconds, 0);

  samplegen::RecordingSpec spec;
  spec.path = "hls/live.m3u8";
  spec.width = 320, spec.height = 180, spec.frames = 90;
  std::filesystem::create_directories(ScratchPath("hls"));
  MakeRecording(spec);
  LoopbackHttpServer server(ScratchPath("hls"));
  const ISS_TimeTriple hls = DurationOf(server.Url("live.m3u8"));
  EXPECT_EQ(hls.minutes, 100);
  EXPECT_EQ(hls.seconds, 0);
  EXPECT_EQ(hls.milliseconds, 0);
}

TEST(EngineMediaTest, LiveFormatNames) {
  for (const char* name : {"flv", "hls,applehttp", "hls", "rtsp"}) EXPECT_TRUE(domeview::IsLiveInputFormat(name)) << name;
  for (const char* name : {"mov,mp4,m4a,3gp,3g2,mj2", "mpegts", "rtp", ""}) EXPECT_FALSE(domeview::IsLiveInputFormat(name));
}

TEST(EngineMediaTest, DurationFallsBackWhenStreamsStateNone) {
  domeview::DurationInputs in;
  in.frame_rate = 30;
  in.has_audio = true;  // but its duration is unknown
  in.container_duration_us = 4'500'000;
  EXPECT_EQ(domeview::DurationMilliseconds(in), 4500);
  in.container_duration_us = domeview::kNoTimestamp;
  EXPECT_EQ(domeview::DurationMilliseconds(in), 0);
  in.frame_count = 90;
  in.frame_rate = 0;  // no rate: the frame count cannot be used
  in.video_duration = 2000, in.video_time_base = {1, 1000};
  EXPECT_EQ(domeview::DurationMilliseconds(in), 2000);
  const ISS_TimeTriple t = domeview::TimeTripleOf(61'234);
  EXPECT_EQ(t.minutes, 1);
  EXPECT_EQ(t.seconds, 1);
  EXPECT_EQ(t.milliseconds, 234);
}

// A server that takes the connection and never answers: the open gives up
// after the socket timeout rather than waiting for good.
TEST(EngineMediaTest, AnRtspServerThatNeverAnswersFailsTheOpen) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(listen(listener, 1), 0);  // never accepted: the kernel connects, nobody answers
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

  // On its own thread, so that an open that never returns fails the test
  // instead of hanging it; closing the listener at the end releases it.
  struct Attempt {
    explicit Attempt(std::string url) : open(std::move(url)) {}
    Engine engine = NewEngine();
    OpenParams open;
    std::promise<int> code;
  };
  auto attempt = std::make_shared<Attempt>("rtsp://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/live");
  std::future<int> code = attempt->code.get_future();
  std::thread([attempt] { attempt->code.set_value(attempt->engine->Init(attempt->open.get())); }).detach();
  const bool answered = code.wait_for(30s) == std::future_status::ready;
  close(listener);
  ASSERT_TRUE(answered) << "the open still waits for the server";
  EXPECT_EQ(code.get(), 15);
}

// Runs `call` on a thread of its own and waits at most `limit` for it, so
// that a call that never returns fails the test instead of hanging it (the
// thread is left behind, holding what it uses).
struct Outcome {
  bool answered = false;
  int code = -1;
  double seconds = 0;  // from the start of the call
};
std::future<int> Detached(std::function<int()> call) {
  auto promise = std::make_shared<std::promise<int>>();
  std::future<int> result = promise->get_future();
  std::thread([promise, call = std::move(call)] { promise->set_value(call()); }).detach();
  return result;
}
Outcome CallWithin(std::chrono::seconds limit, std::function<int()> call) {
  const auto start = Clock::now();
  std::future<int> result = Detached(std::move(call));
  Outcome outcome;
  outcome.answered = result.wait_for(limit) == std::future_status::ready;
  outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (outcome.answered) outcome.code = result.get();
  return outcome;
}

// A server that accepts the connection and then sends nothing: the open,
// the probe of PrepareCalibration and GetVideoSize each give up after 10 s
// of silence, with an error naming the address.
TEST(EngineNetworkTest, ASilentServerIsGivenUpAfterTenSeconds) {
  for (const char* scheme : {"http", "rtsp"}) {
    SCOPED_TRACE(scheme);
    testsupport::SilentServer server;
    ASSERT_TRUE(server.ok());
    const std::string url = server.Url(scheme, "clip.mp4");
    auto engine = std::shared_ptr<ISS_Domeview>(NewEngine().release(), EngineDeleter());
    auto open = std::make_shared<OpenParams>(url);
    const Outcome init = CallWithin(40s, [engine, open] { return engine->Init(open->get()); });
    ASSERT_TRUE(init.answered) << "Init still waits for the server";
    EXPECT_EQ(init.code, 15);
    // RTSP's own socket timeout (5 s) may end it first.
    EXPECT_GE(init.seconds, std::string(scheme) == "http" ? 9 : 4);
    EXPECT_LT(init.seconds, 20);
    EXPECT_NE(std::string(engine->GetErrorText()).find(url), std::string::npos) << engine->GetErrorText();
    const std::string inf = ScratchPath(std::string("silent_") + scheme + ".inf");
    const Outcome prepare =
        CallWithin(40s, [engine, url, inf] { return engine->PrepareCalibration(url.c_str(), inf.c_str()); });
    ASSERT_TRUE(prepare.answered) << "PrepareCalibration still waits for the server";
    EXPECT_EQ(prepare.code, 21);
    EXPECT_NE(std::string(engine->GetErrorText()).find(url), std::string::npos) << engine->GetErrorText();
    const Outcome size = CallWithin(40s, [engine] {
      int width = 0, height = 0;
      return engine->GetVideoSize(&width, &height);
    });
    ASSERT_TRUE(size.answered) << "GetVideoSize still waits for the server";
    EXPECT_EQ(size.code, 21);
  }
}

// Stop from another thread ends an open or a probe that waits for a silent
// source at once; the engine opens the next media as usual.
TEST(EngineNetworkTest, StopEndsAnOpenThatWaitsForTheNetwork) {
  testsupport::SilentServer server;
  ASSERT_TRUE(server.ok());
  auto engine = std::shared_ptr<ISS_Domeview>(NewEngine().release(), EngineDeleter());
  auto open = std::make_shared<OpenParams>(server.Url("http", "clip.mp4"));
  std::future<int> init = Detached([engine, open] { return engine->Init(open->get()); });
  for (int i = 0; i < 200 && server.accepted() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(server.accepted(), 1);
  std::this_thread::sleep_for(300ms);
  const Outcome stop = CallWithin(30s, [engine] { return engine->Stop(); });
  ASSERT_TRUE(stop.answered);
  EXPECT_LT(stop.seconds, 3) << "Stop waited for the open to time out";
  ASSERT_EQ(init.wait_for(1s), std::future_status::ready);
  EXPECT_EQ(init.get(), 15);

  const std::string url = server.Url("rtsp", "live");
  std::future<int> prepare =
      Detached([engine, url] { return engine->PrepareCalibration(url.c_str(), ScratchPath("stopped.inf").c_str()); });
  for (int i = 0; i < 200 && server.accepted() < 2; ++i) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(300ms);
  engine->Stop();
  ASSERT_EQ(prepare.wait_for(3s), std::future_status::ready) << "PrepareCalibration waited for the timeout";
  EXPECT_EQ(prepare.get(), 21);

  OpenParams local(SamplePath("front_1080p30_short.mp4"));
  EXPECT_EQ(engine->Init(local.get()), 0) << engine->GetErrorText();
}

TEST(EngineMediaTest, TheLastVideoStreamIsPlayed) {
  std::string error;
  const std::string two = ScratchPath("two_videos.mp4");
  ASSERT_TRUE(Remux(two, {{SamplePath("front_1080p30.mp4"), AVMEDIA_TYPE_VIDEO},
                          {SamplePath("front_2880p30.mp4"), AVMEDIA_TYPE_VIDEO}},
                    &error))
      << error;
  Engine engine = NewEngine();
  OpenParams open(two);
  ASSERT_EQ(engine->Init(open.get()), 0) << engine->GetErrorText();
  int width = 0, height = 0;
  ASSERT_EQ(engine->GetVideoSize(&width, &height), 0);
  EXPECT_EQ(width, 2880);
  EXPECT_EQ(height, 2880);
}

// A damaged header can leave the picture's format unknown or its size
// absurd; neither may reach the scaler (which aborts on some of them).
TEST(EngineMediaTest, OnlyUsablePicturesReachTheScaler) {
  const struct {
    int width, height;
    AVPixelFormat format;
    bool usable;
  } cases[] = {
      {1920, 1080, AV_PIX_FMT_YUV420P, true},  {2880, 2880, AV_PIX_FMT_YUVJ420P, true},
      {1920, 1080, AV_PIX_FMT_NONE, false},    {0, 1080, AV_PIX_FMT_YUV420P, false},
      {1920, -4, AV_PIX_FMT_YUV420P, false},   {70000, 70000, AV_PIX_FMT_YUV420P, false},
      {1920, 1080, AVPixelFormat(9999), false},
  };
  for (const auto& c : cases) {
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    ASSERT_NE(context, nullptr);
    context->width = c.width, context->height = c.height, context->pix_fmt = c.format;
    EXPECT_EQ(domeview::PictureIsUsable(context), c.usable) << c.width << " x " << c.height << " format " << c.format;
    avcodec_free_context(&context);
  }
}

TEST(EngineMediaTest, PtsListKeepsAscendingOrder) {
  domeview::PtsList list;
  for (int64_t value : {5, 3, 9, 3, -2, 7}) ASSERT_TRUE(list.Push(value));
  EXPECT_EQ(list.Count(), 6);
  int64_t second = 0;
  ASSERT_TRUE(list.PeekSecond(&second));
  EXPECT_EQ(second, 3);
  std::vector<int64_t> popped;
  while (list.Count() > 0) popped.push_back(list.Pop());
  EXPECT_EQ(popped, (std::vector<int64_t>{-2, 3, 3, 5, 7, 9}));
  EXPECT_EQ(list.Pop(), 0) << "an empty list pops 0";
  list.Push(int64_t{1} << 40);  // timestamps beyond 32 bits stay whole
  int64_t value = 0;
  ASSERT_TRUE(list.Peek(&value));
  EXPECT_EQ(value, int64_t{1} << 40);
  EXPECT_FALSE(list.PeekSecond(&value));
}

// A move of the input empties the ring while the render thread may still
// be uploading the picture it pinned: the pin must survive, or the decoder
// would write into the picture being read.
TEST(EngineMediaTest, EmptyingTheRingKeepsThePinnedPicture) {
  domeview::FrameRing ring;
  ASSERT_TRUE(ring.Alloc(64, 32));
  auto slots = ring.Lock();
  for (int64_t pts : {40, 0, 80}) {  // decode order; the pts list sorts them
    slots->filled[slots->write_index] = true;
    ASSERT_TRUE(slots->pts.Push(pts));
    ++slots->count;
    slots->write_index = domeview::SlotAfter(slots->write_index);
    ++slots->held;
  }
  EXPECT_EQ(slots->Take(), 0);
  int64_t next = -1;
  ASSERT_TRUE(slots->pts.Peek(&next));
  EXPECT_EQ(next, 40) << "the picture taken was timed by the smallest pending time";
  slots->pinned = 0;
  slots->paused = true;
  ring.pictures_ready = true;
  ring.Empty(slots);
  EXPECT_EQ(slots->count, 0);
  EXPECT_EQ(slots->pts.Count(), 0);
  EXPECT_EQ(slots->held, 0);
  EXPECT_EQ(slots->shown, -1);
  EXPECT_EQ(slots->pinned, 0) << "still being read";
  EXPECT_TRUE(slots->paused) << "pausing is the playback's, not the pictures'";
  EXPECT_FALSE(ring.pictures_ready);
  EXPECT_FALSE(slots->HasRoom()) << "paused, and the write index is the pinned slot";
  slots->paused = false;
  EXPECT_FALSE(slots->HasRoom()) << "the pinned slot is not written";
  slots->pinned = -1;
  EXPECT_TRUE(slots->HasRoom());
}

TEST(EngineMediaTest, PacketQueueIsFirstInFirstOut) {
  domeview::PacketQueue queue;
  AVPacket* packet = av_packet_alloc();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(av_new_packet(packet, 8), 0);
    packet->pts = i;
    ASSERT_EQ(queue.Put(packet, 0), domeview::PacketQueue::PutResult::kQueued);
    EXPECT_EQ(packet->data, nullptr) << "the queue takes the packet over";
  }
  ASSERT_TRUE(queue.TryGet(packet));
  EXPECT_EQ(packet->pts, 0);
  EXPECT_EQ(queue.Count(), 2);
  av_packet_unref(packet);
  queue.Flush();
  EXPECT_EQ(queue.Count(), 0);
  EXPECT_FALSE(queue.TryGet(packet));
  av_packet_free(&packet);
}

// A reader waiting for room is let go when the input moves (its packet is
// stale) or playback ends, and a consumer waiting for a packet wakes when
// one comes or playback ends.
TEST(EngineMediaTest, PacketQueueWaitsEndWithAMoveOrAnAbort) {
  using Put = domeview::PacketQueue::PutResult;
  domeview::PacketQueue queue(1);
  AVPacket* packet = av_packet_alloc();
  ASSERT_EQ(av_new_packet(packet, 8), 0);
  ASSERT_EQ(queue.Put(packet, 0), Put::kQueued);

  auto putWhileFull = [&](uint32_t serial, const std::function<void()>& release) {
    AVPacket* second = av_packet_alloc();
    EXPECT_EQ(av_new_packet(second, 8), 0);
    std::thread releaser([&] {
      std::this_thread::sleep_for(50ms);
      release();
    });
    const Put result = queue.Put(second, serial);
    releaser.join();
    av_packet_free(&second);
    return result;
  };
  EXPECT_EQ(putWhileFull(0, [&] { queue.Flush(1); }), Put::kStale) << "read before the move";
  EXPECT_EQ(queue.Count(), 0);
  ASSERT_EQ(av_new_packet(packet, 8), 0);
  EXPECT_EQ(queue.Put(packet, 0), Put::kStale) << "an old serial is refused even with room";
  av_packet_unref(packet);
  ASSERT_EQ(av_new_packet(packet, 8), 0);
  ASSERT_EQ(queue.Put(packet, 1), Put::kQueued);
  EXPECT_EQ(putWhileFull(1, [&] { queue.Abort(); }), Put::kAborted);

  queue.Start();
  queue.Flush();
  uint32_t serial = 0;
  std::thread producer([&] {
    std::this_thread::sleep_for(50ms);
    AVPacket* late = av_packet_alloc();
    EXPECT_EQ(av_new_packet(late, 8), 0);
    late->pts = 42;
    EXPECT_EQ(queue.Put(late, 1), Put::kQueued);
    av_packet_free(&late);
  });
  ASSERT_TRUE(queue.Get(packet, &serial, true));
  producer.join();
  EXPECT_EQ(packet->pts, 42);
  EXPECT_EQ(serial, 1u);
  av_packet_unref(packet);
  std::thread aborter([&] {
    std::this_thread::sleep_for(50ms);
    queue.Abort();
  });
  EXPECT_FALSE(queue.Get(packet, &serial, true)) << "an empty queue's consumer ends with the playback";
  aborter.join();
  av_packet_free(&packet);
}

// ---------------------------------------------------------------- calibration

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(EngineCalibrationTest, CopiesTheWidthNamedFileOfTheProgramFolder) {
  const std::string widthFile = platform::ProgramFolder() + "1920.inf";
  std::filesystem::copy_file(SamplePath("lens_1920x1080.inf"), widthFile,
                             std::filesystem::copy_options::overwrite_existing);
  const std::string target = ScratchPath("prepared_1920.inf");
  std::ofstream(target) << "old contents";
  Engine engine = NewEngine();
  EXPECT_EQ(engine->PrepareCalibration(SamplePath("front_1080p30.mp4").c_str(), target.c_str()), 0);
  EXPECT_EQ(ReadAll(target), ReadAll(widthFile));
  // Every file change prepares it again, after Init: a file that holds it
  // already is left as it is.
  const auto written = std::filesystem::last_write_time(target);
  OpenParams open(SamplePath("front_1080p30.mp4"));
  ASSERT_EQ(engine->Init(open.get()), 0);
  EXPECT_EQ(engine->PrepareCalibration(SamplePath("front_1080p30.mp4").c_str(), target.c_str()), 0);
  EXPECT_EQ(std::filesystem::last_write_time(target), written) << "rewritten with the same bytes";
  std::filesystem::remove(widthFile);
}

// A width-named file that describes no lens (an empty file, another
// program's text, a lens that sees nothing) is passed over for the
// detector with a caution: the recording still gets a calibration.
TEST(EngineCalibrationTest, WidthFileThatIsNoLensIsPassedOver) {
  const std::string widthFile = platform::ProgramFolder() + "2880.inf";
  calib::CalibrationValues blind = calib::MakeCalibration(200, 1440, 1440, 1400, 2880, 2880);
  blind.max_angle = 0;
  const auto blindBytes = calib::EncodeCalibration(blind);
  const std::string contents[] = {"", "[autorun]\nopen=setup.exe\n", std::string(blindBytes.begin(), blindBytes.end())};
  Engine engine = NewEngine();
  for (const std::string& content : contents) {
    SCOPED_TRACE(content.size());
    std::ofstream(widthFile, std::ios::binary | std::ios::trunc) << content;
    const std::string target = ScratchPath("prepared_over_bad_width_file.inf");
    std::filesystem::remove(target);
    testing::internal::CaptureStdout();
    EXPECT_EQ(engine->PrepareCalibration(SamplePath("front_2880p30.mp4").c_str(), target.c_str()), 0)
        << engine->GetErrorText();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("caution: skipping " + widthFile), std::string::npos) << out;
    EXPECT_EQ(calib::CalibrationFileProblem(target), "");
  }
  std::filesystem::remove(widthFile);
}

TEST(EngineCalibrationTest, CalibratesFromThePictureWithoutAWidthFile) {
  std::filesystem::remove(platform::ProgramFolder() + "2880.inf");
  const std::string target = ScratchPath("prepared_2880.inf");
  std::filesystem::remove(target);
  Engine engine = NewEngine();
  EXPECT_EQ(engine->PrepareCalibration(SamplePath("front_2880p30.mp4").c_str(), target.c_str()), 0)
      << engine->GetErrorText();
  EXPECT_EQ(std::filesystem::file_size(target), 380u);

  EXPECT_EQ(engine->PrepareCalibration(ScratchPath("no_such_file.mp4").c_str(), target.c_str()), 21);

  // A recording that opens and names its 1920-wide video, none of which decodes.
  const std::string blank = ScratchPath("no_pictures.mp4");
  std::filesystem::copy_file(SamplePath("front_1080p30_short.mp4"), blank,
                             std::filesystem::copy_options::overwrite_existing);
  std::string error;
  ASSERT_TRUE(BlankMediaData(blank, &error)) << error;
  std::filesystem::remove(platform::ProgramFolder() + "1920.inf");
  const std::string none = ScratchPath("prepared_from_nothing.inf");
  std::filesystem::remove(none);
  EXPECT_EQ(engine->PrepareCalibration(blank.c_str(), none.c_str()), 21);
  EXPECT_FALSE(std::filesystem::exists(none));
}

}  // namespace
}  // namespace enginetest
