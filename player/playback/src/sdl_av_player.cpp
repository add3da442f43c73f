#include "playback/sdl_av_player.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "calib/calibration_choice.h"
#include "avhandles/input_open.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "platform/ui/message_loop.h"

namespace {

using namespace std::chrono_literals;
using playback::LayoutPlan;

constexpr int kEngineVolume = 64;  // of 128, for every new engine
// How often the command thread reads the play position when it has no
// command: the time label and the map follow it within this.
constexpr auto kPositionRefresh = 100ms;
// How long a resize of the video window is let settle before the viewports
// follow it: the engine must have seen its window's new size first.
constexpr auto kResizeSettle = 150ms;

// The lens's half field of view in degrees; 0 when it holds none.
float HalfFovDegrees(const calib::CalibrationValues& lens) {
  return std::isfinite(lens.max_angle) && lens.max_angle > 0 ? lens.max_angle * 180.0f / 3.14159265f : 0.0f;
}

// How often a stop tells the engine to give up a start that runs before it.
constexpr auto kStartGiveUpPoll = 100ms;

// The engine's error text after a failed call, to the debug output.
void TraceFailure(ISS_Domeview* engine, int code) {
  if (code != 0) platform::DebugTrace("%s", engine->GetErrorText());
}

std::shared_ptr<ISS_Domeview> NewEngine() {
  return std::shared_ptr<ISS_Domeview>(CreateDomeview(), [](ISS_Domeview* e) { DestroyDomeview(e); });
}

}  // namespace

CSDLAVPlayer::CSDLAVPlayer() : m_commandThread(&CSDLAVPlayer::CommandThread, this) {}

CSDLAVPlayer::~CSDLAVPlayer() {
  {
    std::lock_guard lock(m_commandsGuard);
    m_commandsQuit = true;
  }
  m_commandsWake.notify_all();
  m_commandThread.join();
  WaitIdle(-1);
  if (IsPlayerPlaying()) {
    StopPlay();
    WaitIdle(-1);
  }
  JoinFinishedThreads();
  std::lock_guard lock(m_engineGuard);
  m_engine.reset();
}

std::shared_ptr<ISS_Domeview> CSDLAVPlayer::Engine() {
  std::lock_guard lock(m_engineGuard);
  return m_engine;
}

// -- threads

void CSDLAVPlayer::JoinFinishedThreads() {
  std::vector<std::thread> threads;
  {
    std::unique_lock lock(m_threadsGuard);
    if (m_running != 0) return;
    threads.swap(m_threads);
  }
  for (std::thread& t : threads) t.join();
}

void CSDLAVPlayer::PostCommand(std::function<void()> task) {
  {
    std::lock_guard lock(m_commandsGuard);
    m_commands.push_back(std::move(task));
  }
  m_commandsWake.notify_all();
}

// Between commands the thread reads the play position for the UI thread,
// whose position tick must not wait for the engine.
void CSDLAVPlayer::CommandThread() {
  std::unique_lock lock(m_commandsGuard);
  for (;;) {
    const auto due = [&] { return m_commandsQuit || !m_commands.empty(); };
    if (!m_commandsWake.wait_for(lock, kPositionRefresh, due)) {
      lock.unlock();
      RefreshPosition();
      lock.lock();
      continue;
    }
    if (m_commands.empty()) return;  // quitting with nothing left
    std::function<void()> task = std::move(m_commands.front());
    m_commands.pop_front();
    m_commandBusy = true;
    lock.unlock();
    task();
    RefreshPosition();
    lock.lock();
    m_commandBusy = false;
    if (m_commands.empty()) m_commandsWake.notify_all();
  }
}

bool CSDLAVPlayer::WaitIdle(int timeoutMs) {
  {
    std::unique_lock lock(m_commandsGuard);
    const auto drained = [&] { return m_commandsQuit || (m_commands.empty() && !m_commandBusy); };
    if (timeoutMs < 0) {
      m_commandsWake.wait(lock, drained);
    } else if (!m_commandsWake.wait_for(lock, std::chrono::milliseconds(timeoutMs), drained)) {
      return false;
    }
  }
  std::unique_lock lock(m_threadsGuard);
  const auto idle = [&] { return m_running == 0; };
  bool done = true;
  if (timeoutMs < 0) {
    m_idle.wait(lock, idle);
  } else {
    done = m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), idle);
  }
  lock.unlock();
  if (done) JoinFinishedThreads();
  return done;
}

// -- operations of the UI thread

bool CSDLAVPlayer::PlayFile(const std::string& path, platform::HWND videoWindow) {
  m_requestedPath = path;
  if (path.empty()) return false;
  // A regular file this user may read, or a network address. Nothing is
  // opened here: opening a named pipe would wait for a writer for good.
  std::string refused;
  if (av::CheckOpenable(path.c_str(), &refused) != 0) return platform::DebugTrace("%s", refused.c_str()), false;
  if (!av::IsNetworkAddress(path) && ::access(path.c_str(), R_OK) != 0) return false;
  if (!playback::HasPlayableExtension(path)) return false;
  m_videoWindow = videoWindow;
  m_rear = playback::IsRearCameraRecording(path);
  m_durationSeconds = 0;  // not known until the engine has opened it
  m_positionSeconds = 0;
  JoinFinishedThreads();
  ++m_startsQueued;
  std::lock_guard lock(m_threadsGuard);
  ++m_running;
  m_threads.emplace_back(&CSDLAVPlayer::PlayThread, this, path, TakeTurn());
  return true;
}

// The starts asked for before this stop give up what they have not done
// yet (a start that waits for a silent network source ends at once).
void CSDLAVPlayer::StopPlay() {
  if (IsPlayerPlaying() || IsStarting()) {
    m_stopping = true;
    JoinFinishedThreads();
    const uint64_t turn = TakeTurn();
    m_abandonBefore = turn;
    std::lock_guard lock(m_threadsGuard);
    ++m_running;
    m_threads.emplace_back(&CSDLAVPlayer::StopThread, this, turn);
  }
  platform::DebugTrace("Leave stop Function\n");
}

// Pausing, resuming and stepping wait for the engine's host-call lock,
// which a seek holds while it flushes: they run on the command thread, in
// the order the user gave them, and the UI shows their effect at once.
void CSDLAVPlayer::PausePlay() {
  m_paused = true;
  PostCommand([this] {
    if (auto engine = Engine()) TraceFailure(engine.get(), engine->Pause());
  });
}

void CSDLAVPlayer::ResumePlay() {
  m_paused = false;
  PostCommand([this] {
    if (auto engine = Engine()) TraceFailure(engine.get(), engine->Resume());
  });
}

void CSDLAVPlayer::SeekPermille(int permille) {
  if (platform::IsUiThread()) {
    m_positionSeconds = permille * m_durationSeconds.load() / 1000;
    return PostCommand([this, permille] { SeekPermille(permille); });
  }
  auto engine = Engine();
  if (!engine) return;
  const ISS_TimeTriple d = engine->GetDuration();
  // Milliseconds; 64-bit so that long recordings do not overflow.
  const int64_t t = int64_t{permille} * (int64_t{d.minutes} * 60 + d.seconds);
  TraceFailure(engine.get(), engine->Seek(static_cast<int>(t / 60000), static_cast<int>(t / 1000 - (t / 60000) * 60), -1));
  if (m_paused) PauseOnNewPlace(engine.get());
}

void CSDLAVPlayer::SeekSeconds(int64_t seconds) {
  if (platform::IsUiThread()) {
    m_positionSeconds = std::clamp<int64_t>(seconds, 0, std::max<int64_t>(0, m_durationSeconds.load() - 1));
    return PostCommand([this, seconds] { SeekSeconds(seconds); });
  }
  auto engine = Engine();
  if (!engine) return;
  const ISS_TimeTriple d = engine->GetDuration();
  const int64_t t = std::clamp<int64_t>(seconds, 0, std::max<int64_t>(0, int64_t{d.minutes} * 60 + d.seconds - 1));
  TraceFailure(engine.get(), engine->Seek(static_cast<int>(t / 60), static_cast<int>(t % 60), -1));
  if (m_paused) PauseOnNewPlace(engine.get());
}

// A seek resumes the engine, and pausing it again at once would leave the
// old place's picture on screen: paused, the engine steps onto the first
// picture of the new place, and frame steps go on from there.
void CSDLAVPlayer::PauseOnNewPlace(ISS_Domeview* engine) {
  engine->Pause();
  engine->StepFrame(true);
}

void CSDLAVPlayer::StepForward() { PostStep(true); }

void CSDLAVPlayer::StepBack() { PostStep(false); }

void CSDLAVPlayer::PostStep(bool forward) {
  PostCommand([this, forward] {
    if (auto engine = Engine()) TraceFailure(engine.get(), engine->StepFrame(forward));
  });
}

void CSDLAVPlayer::SetVolumePercent(int percent) {
  if (!IsPlayerPlaying()) return;
  m_volume = static_cast<int>(percent / 100.0 * 128);
  if (auto engine = Engine()) engine->SetVolume(m_volume);
}

bool CSDLAVPlayer::IsPlayerPlaying() {
  auto engine = Engine();
  return engine && engine->IsPlaying() != 0;
}

// Read once by the play thread after Init: the engine's getters wait for
// its state lock, which its threads may hold for a while.
int64_t CSDLAVPlayer::GetDurationSeconds() {
  if (!Engine()) return 1;
  return m_durationSeconds.load();
}

int64_t CSDLAVPlayer::GetPositionSeconds() {
  return Engine() ? m_positionSeconds.load() : 1;
}

void CSDLAVPlayer::RefreshPosition() {
  auto engine = Engine();
  if (engine && engine->IsPlaying()) m_positionSeconds = engine->GetPlayPosition();
}

void CSDLAVPlayer::SetVideoSize(int width, int height) {
  const bool changed = width != m_videoWidth || height != m_videoHeight;
  m_videoWidth = width;
  m_videoHeight = height;
  if (changed && width > 0 && height > 0 && IsPlayerPlaying()) RelayoutViewports();
}

// A resize of the video window (the window, full screen, the playlist
// panel) moves and sizes the viewports for it and leaves what the user set
// (angles, zoom) as it is. Resizes in a row make one relayout, for the
// size of the last.
void CSDLAVPlayer::RelayoutViewports() {
  if (m_relayoutPending.exchange(true)) return;
  PostCommand([this] {
    std::this_thread::sleep_for(kResizeSettle);
    m_relayoutPending = false;
    auto engine = Engine();
    if (!engine || !engine->IsPlaying()) return;
    const playback::LayoutPlan sized = playback::PlanLayout(m_layout, m_face, m_videoWidth, m_videoHeight, m_rear);
    playback::LayoutPlan plan = LastLayout();
    if (sized.viewports.size() != plan.viewports.size()) return;  // a layout change lays them out anyway
    for (size_t vp = 0; vp < sized.viewports.size(); ++vp) {
      playback::ViewportPlan& v = plan.viewports[vp];
      const playback::ViewportPlan& to = sized.viewports[vp];
      v.x = to.x, v.y = to.y, v.width = to.width, v.height = to.height;
      TraceFailure(engine.get(), engine->SetViewport(v.x, v.y, v.width, v.height, static_cast<int>(vp)));
    }
    std::lock_guard lock(m_snapshotGuard);
    m_lastPlan = plan;
  });
}

void CSDLAVPlayer::TiltViews(int delta) {
  if (!IsPlayerPlaying()) return;
  if (platform::IsUiThread()) return PostCommand([this, delta] { TiltViews(delta); });
  auto engine = Engine();
  for (int vp = 0; vp < 4; ++vp) {
    float a0 = 0, a1 = 0, a2 = 0;
    if (engine->GetViewAngles(vp, &a0, &a1, &a2) != 0) continue;
    engine->SetViewAngles(a0 + static_cast<float>(delta), a1, a2, vp);
  }
}

std::string CSDLAVPlayer::RecordCalibrationPath() {
  std::lock_guard lock(m_snapshotGuard);
  return m_recordCalibrationCopy;
}

std::string CSDLAVPlayer::DefaultCalibrationPath() {
  const std::string config = platform::ProgramFolderFile(playback::kCameraConfigName);
  return playback::ReadPlaySettings(config, platform::ProgramFolder()).calibrationPath;
}

playback::LayoutPlan CSDLAVPlayer::LastLayout() {
  std::lock_guard lock(m_snapshotGuard);
  return m_lastPlan;
}

// -- view layouts

void CSDLAVPlayer::SetViewMode(int layout, bool resize) {
  if (!IsPlayerPlaying()) return;
  m_layout = layout;
  PostCommand([this, layout, resize] {
    if (resize) std::this_thread::sleep_for(100ms);  // let a resize settle
    auto engine = Engine();
    if (engine && engine->IsPlaying()) ApplyViewMode(engine.get(), layout);
  });
}

void CSDLAVPlayer::ReaimViews() {
  if (!IsPlayerPlaying()) return;
  PostCommand([this] {
    auto engine = Engine();
    if (engine && engine->IsPlaying()) ApplyViewMode(engine.get(), m_layout, false);
  });
}

// The play thread applies the layout right after Play, before the engine
// reports that it plays: the viewports then take effect as its window opens.
void CSDLAVPlayer::ApplyViewMode(ISS_Domeview* engine, int layout, bool placeViews) {
  m_layout = layout;
  const int w = m_videoWidth, h = m_videoHeight;
  const bool rear = m_rear;
  if (layout == playback::kLayoutCylinder && !rear) {
    if (placeViews) ApplyCylinderLayout(w, h);
    return;
  }
  LayoutPlan plan = playback::PlanLayout(layout, m_face, w, h, rear);
  const calib::CalibrationValues lens = LensOfRecord();
  if (placeViews) LayOutViewports(engine, plan);
  // After the draw modes: the correction reads the zoom they start with.
  if (plan.layout == playback::kLayoutTwo || plan.layout == playback::kLayoutFour) {
    playback::ApplyPitchCorrection(&plan, m_face, PitchCorrectionFor(engine, lens));
  }
  SetViews(engine, plan, lens);
}

void CSDLAVPlayer::ApplyCylinderLayout(int width, int height) {
  auto engine = Engine();
  if (!engine) return;
  const LayoutPlan plan = playback::PlanLayout(playback::kLayoutCylinder, m_face, width, height, false);
  LayOutViewports(engine.get(), plan);
  SetViews(engine.get(), plan, {});
}

// The lens of the calibration file in use (nothing known when it describes
// no lens).
calib::CalibrationValues CSDLAVPlayer::LensOfRecord() {
  calib::CalibrationValues lens;
  if (!calib::CalibrationFileProblem(RecordCalibrationPath(), &lens).empty()) lens = {};
  return lens;
}

int CSDLAVPlayer::PitchCorrectionFor(ISS_Domeview* engine, const calib::CalibrationValues& lens) {
  int width = 0, height = 0;
  if (engine->GetVideoSize(&width, &height) != 0 || height == 0) return 0;
  return playback::PitchCorrection(lens.camera_count, static_cast<float>(lens.height), engine->GetZoom(0), m_hasFix);
}

// The plan's viewports, rectangles and draw modes (which start each view
// at angles 0 and its mode's zoom); the others are disabled.
void CSDLAVPlayer::LayOutViewports(ISS_Domeview* engine, const LayoutPlan& plan) {
  const int used = static_cast<int>(plan.viewports.size());
  for (int vp = 0; vp < 4; ++vp) {
    if (vp >= used) {
      engine->DisableViewport(vp);
      continue;
    }
    const playback::ViewportPlan& v = plan.viewports[static_cast<size_t>(vp)];
    TraceFailure(engine, engine->SetViewport(v.x, v.y, v.width, v.height, vp));
    TraceFailure(engine, engine->SetDrawMode(plan.drawMode, vp));
  }
}

// The views' limits and starting angles; the plan becomes the last layout.
void CSDLAVPlayer::SetViews(ISS_Domeview* engine, const LayoutPlan& plan, const calib::CalibrationValues& lens) {
  // The strip's half roll for a sky-facing lens is not a view the user
  // steers: no limit set of the profile may pin it.
  if (plan.drawMode == playback::kDrawRing) engine->SetAngleLimits(-180, 180, -360, 360, -180, 180, 0);
  // The limits come first: the angles are clamped to them as they are set.
  if (plan.limitSet >= 0) ApplyAngleLimits(engine, plan, lens);
  if (plan.setAngles) {
    for (size_t vp = 0; vp < plan.viewports.size(); ++vp) {
      const playback::Angles& a = plan.viewports[vp].angles;
      engine->SetViewAngles(a[0], a[1], a[2], static_cast<int>(vp));
    }
  }
  std::lock_guard lock(m_snapshotGuard);
  m_lastPlan = plan;
}

// The layout's set from the profile, read again for every layout so that
// edits take effect, narrowed for each view to what a single lens sees.
void CSDLAVPlayer::ApplyAngleLimits(ISS_Domeview* engine, const LayoutPlan& plan,
                                    const calib::CalibrationValues& lens) {
  const std::string config = platform::ProgramFolderFile(playback::kCameraConfigName);
  const playback::AngleLimitSet configured = playback::ReadAngleLimitSet(config, plan.limitSet);
  for (size_t vp = 0; vp < plan.viewports.size(); ++vp) {
    const playback::Angles& start = plan.viewports[vp].angles;
    const playback::AngleLimitSet l =
        lens.camera_count == 1 ? playback::LensAngleLimits(m_face, start, HalfFovDegrees(lens), configured) : configured;
    engine->SetAngleLimits(l[0], l[1], l[2], l[3], l[4], l[5], static_cast<int>(vp));
  }
}

// -- play and stop threads

uint64_t CSDLAVPlayer::TakeTurn() {
  std::lock_guard lock(m_turnGuard);
  return m_nextTurn++;
}

void CSDLAVPlayer::WaitForTurn(uint64_t turn) {
  std::unique_lock lock(m_turnGuard);
  m_turnChanged.wait(lock, [&] { return m_currentTurn == turn; });
}

void CSDLAVPlayer::EndTurn() {
  {
    std::lock_guard lock(m_turnGuard);
    ++m_currentTurn;
  }
  m_turnChanged.notify_all();
}

void CSDLAVPlayer::EnsureRecordAndEngine() {
  if (m_record) return;
  const std::string config = platform::ProgramFolderFile(playback::kCameraConfigName);
  m_settings = playback::ReadPlaySettings(config, platform::ProgramFolder());
  for (const std::string& caution : m_settings.cautions) platform::DebugTrace("caution: %s", caution.c_str());
  // The engine rewrites the default calibration for each recording: in an
  // installed, read-only program folder it goes to the user's cache.
  if (platform::IsPackagedInstallation()) {
    m_settings.calibrationPath = platform::UserCacheFolder() + platform::FileNameOf(m_settings.calibrationPath);
  }
  m_record = std::make_unique<ISS_InitParams>();
  m_record->media_path = "";
  m_record->calibration_path = m_settings.calibrationPath.c_str();
  m_record->logo_path = m_settings.logoPath.c_str();
  m_record->raw_picture = 0;
  m_record->need_logo = m_settings.needLogo;
  m_record->logo_fov = m_settings.logoFov;
  m_record->mounting = playback::EngineMounting(m_face);
  auto engine = NewEngine();
  if (engine) {
    engine->SetVolume(m_volume);
  } else {
    platform::DebugTrace("Create Player Error.\n");
  }
  std::lock_guard lock(m_engineGuard);
  m_engine = std::move(engine);  // the old engine (stopped) goes with its last user
}

void CSDLAVPlayer::PlayThread(std::string path, uint64_t turn) {
  WaitForTurn(turn);
  StartResult result = StartResult::kAbandoned;
  {
    std::lock_guard lock(m_hMutex);
    EnsureRecordAndEngine();
    m_record->mounting = playback::EngineMounting(m_face);
    m_mediaPath = path;
    m_record->media_path = m_mediaPath.c_str();
    if (auto engine = Engine(); engine && !Abandoned(turn)) result = StartEngine(engine.get(), turn);
    --m_startsQueued;
    if (m_started) m_started(this);
    if (result == StartResult::kCannotPlay) {
      {
        std::lock_guard snap(m_snapshotGuard);
        m_failedStarts.push_back(path);
      }
      if (m_cannotPlay) m_cannotPlay(this);
    }
  }
  EndTurn();
  if (result == StartResult::kStarted) platform::ShowWindow(m_videoWindow, true);
  std::lock_guard lock(m_threadsGuard);
  --m_running;
  m_idle.notify_all();
}

// The picture's size is known once the media is open, and with it the
// calibration file the start needs: the default one is prepared after Init
// (which spares the preparation a probe of its own), beside-the-recording
// ones are chosen by that size; files that are no calibration are skipped
// with a caution. A recording that does not open is not retried: a file
// that is no video, an empty one, one without a picture the decoder can
// read or without an index stays so, and playing on would only show a
// black "playing" window.
CSDLAVPlayer::StartResult CSDLAVPlayer::OpenMedia(ISS_Domeview* engine, uint64_t turn) {
  std::vector<std::string> cautions;
  const std::string beside = calib::ChooseCalibrationBeside(m_mediaPath, 0, 0, &cautions);
  for (const std::string& caution : cautions) platform::DebugTrace("caution: %s", caution.c_str());
  if (!beside.empty()) platform::DebugTrace("Load inf file:%s\n", beside.c_str());
  m_record->calibration_path = m_settings.calibrationPath.c_str();
  const int code = engine->Init(m_record.get());
  if (Abandoned(turn)) return StartResult::kAbandoned;
  if (code != 0) return TraceFailure(engine, code), StartResult::kCannotPlay;
  // The default file is refreshed only when it is the one used: reading
  // and measuring the first picture costs a second on big pictures.
  if (beside.empty() && engine->PrepareCalibration(m_mediaPath.c_str(), m_settings.calibrationPath.c_str()) != 0) {
    TraceFailure(engine, -1);
  }
  const ISS_TimeTriple duration = engine->GetDuration();
  m_durationSeconds = int64_t{duration.minutes} * 60 + duration.seconds;
  int width = 0, height = 0;
  engine->GetVideoSize(&width, &height);
  m_calibrationPath = beside.empty() ? m_settings.calibrationPath
                                     : calib::ChooseCalibrationBeside(m_mediaPath, width, height, nullptr);
  m_record->calibration_path = m_calibrationPath.c_str();
  std::lock_guard snap(m_snapshotGuard);
  m_recordCalibrationCopy = m_calibrationPath;
  return StartResult::kStarted;
}

// A recording without any usable calibration is not played: the owner is
// told why (kNoCalibration) instead of the engine failing to draw.
CSDLAVPlayer::StartResult CSDLAVPlayer::StartEngine(ISS_Domeview* engine, uint64_t turn) {
  const bool startPaused = m_startPaused.exchange(false);
  if (const StartResult opened = OpenMedia(engine, turn); opened != StartResult::kStarted) return opened;
  if (const std::string problem = calib::CalibrationFileProblem(m_calibrationPath); !problem.empty()) {
    platform::DebugTrace("no lens calibration for %s: %s %s", m_mediaPath.c_str(), m_calibrationPath.c_str(),
                         problem.c_str());
    if (m_failure) m_failure(this, kNoCalibration);
    return StartResult::kReported;
  }
  TraceFailure(engine, engine->SetNativeWindow(m_videoWindow));
  platform::ShowWindow(m_videoWindow, true);
  // The layout goes to the engine before Play: its window opens with the
  // views in place and builds their meshes once. Laid out after Play they
  // were built twice, and the first pictures showed other views.
  const int placedWidth = m_videoWidth, placedHeight = m_videoHeight;
  engine->SetViewport(0, 0, placedWidth, placedHeight, 0);
  ApplyViewMode(engine, m_layout);
  m_stopping = false;
  m_paused = false;
  m_failureReported = false;
  if (const int code = engine->Play(&OnEngineStarted, this, &OnEngineEnd, this, &OnEngineFailure); code != 0) {
    TraceFailure(engine, code);
    // Play has ended every engine thread: a render failure was reported
    // through the fail callback already.
    return m_failureReported ? StartResult::kReported : StartResult::kCannotPlay;
  }
  // A start that is to stand still (a face changed while paused) pauses
  // before the seek, which then shows the picture of its place.
  if (startPaused) {
    m_paused = true;
    if (m_startPosition > 0) {
      engine->Pause();
    } else {
      PauseOnNewPlace(engine);
    }
  }
  if (m_startPosition > 0) SeekPermille(m_startPosition);
  // The pitch correction allows for the views' zoom, known once playing.
  ApplyViewMode(engine, m_layout, false);
  // The views lie where the engine's window was as it opened, and follow its
  // resizes from there. When the window changed while the engine started,
  // that may have been before or after it opened: the views are laid out
  // again once the engine has seen the change.
  if (m_videoWidth != placedWidth || m_videoHeight != placedHeight) SetViewMode(m_layout, true);
  return StartResult::kStarted;
}

std::string CSDLAVPlayer::TakeFailedStart() {
  std::lock_guard snap(m_snapshotGuard);
  if (m_failedStarts.empty()) return {};
  std::string path = std::move(m_failedStarts.front());
  m_failedStarts.pop_front();
  return path;
}

// While the starts before this stop still run, the engine is told to
// stop now and again: an open that waits for the network gives up at once,
// and a start that has already played stops without waiting for its turn.
void CSDLAVPlayer::StopThread(uint64_t turn) {
  for (;;) {
    {
      std::unique_lock lock(m_turnGuard);
      if (m_turnChanged.wait_for(lock, kStartGiveUpPoll, [&] { return m_currentTurn == turn; })) break;
    }
    if (auto engine = Engine()) engine->Stop();
  }
  {
    std::lock_guard lock(m_hMutex);
    m_stopping = true;  // a start that ran before this stop cleared it
    if (auto engine = Engine()) TraceFailure(engine.get(), engine->Stop());
    m_record.reset();
    {
      std::lock_guard snap(m_snapshotGuard);
      m_recordCalibrationCopy.clear();
    }
    platform::ShowWindow(m_videoWindow, false);
  }
  EndTurn();
  std::lock_guard lock(m_threadsGuard);
  --m_running;
  m_idle.notify_all();
}

// -- engine callbacks (engine threads)

void CSDLAVPlayer::OnEngineStarted(void* self) {
  auto* player = static_cast<CSDLAVPlayer*>(self);
  if (player->m_started) player->m_started(player);
}

void CSDLAVPlayer::OnEngineEnd(void* self) {
  auto* player = static_cast<CSDLAVPlayer*>(self);
  if (!player->m_stopping && player->m_finished) player->m_finished(player);
}

void CSDLAVPlayer::OnEngineFailure(void* self, int code) {
  auto* player = static_cast<CSDLAVPlayer*>(self);
  if (code == kIssWindowFailed) {
    platform::DebugTrace("/************************************Error*****************\n");
    if (auto engine = player->Engine()) platform::DebugTrace("%s", engine->GetErrorText());
    platform::DebugTrace("\n/***************************************r*****************\n");
  }
  if ((code == kIssWindowFailed || code == kIssAudioFailed) && player->m_failure) {
    player->m_failureReported = true;
    player->m_failure(player, code);
  }
}
