#pragma once
// CSDLAVPlayer: the player's playback controller around the engine. It owns
// the engine object, starts playback on a play thread and stops it on a
// stop thread so that the UI thread never waits for the engine, serialises
// the two with m_hMutex, turns user actions into engine calls and reports
// start, end and engine failures to its owner.
//
// Threads: every public operation is called on the owner's UI thread. The
// play and stop threads hold m_hMutex for their whole work; a command
// thread makes the engine calls of user actions (seek, pause, step,
// layouts) in order, and reads the play position for the UI. The engine's
// threads call the end and failure callbacks, which only post messages.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "calib/calibration_file.h"
#include "domeview/iss_domeview.h"
#include "playback/camera_config.h"
#include "playback/view_layout.h"
#include "platform/window_registry.h"

class CSDLAVPlayer {
 public:
  using OwnerCallback = std::function<void(CSDLAVPlayer*)>;
  // Engine failure codes (20 render window, 22 audio device) go to the owner
  // through this, on an engine thread: post, never block. So does
  // kNoCalibration, from the play thread.
  using FailureCallback = std::function<void(CSDLAVPlayer*, int code)>;
  // A recording the engine cannot open (TakeFailedStart names it), on the
  // play thread: post, never block.
  using CannotPlayCallback = std::function<void(CSDLAVPlayer*)>;
  // The recording was not played: no usable lens calibration was found for
  // it or could be prepared from its picture.
  static constexpr int kNoCalibration = 1001;

  CSDLAVPlayer();
  virtual ~CSDLAVPlayer();
  CSDLAVPlayer(const CSDLAVPlayer&) = delete;
  CSDLAVPlayer& operator=(const CSDLAVPlayer&) = delete;

  // Checks the file (opens for reading, .mp4 or .ts after the last dot of
  // the name, any case) and starts the play thread.
  bool PlayFile(const std::string& path, platform::HWND videoWindow);
  // Starts the stop thread when the engine plays or a start is under way.
  void StopPlay();
  void PausePlay();
  void ResumePlay();
  void SeekPermille(int permille);
  // To `seconds` from the start, kept within the recording.
  void SeekSeconds(int64_t seconds);
  void StepForward();
  void StepBack();
  void SetVolumePercent(int percent);
  // The engine volume (0 to 128) last set; the next file starts with it.
  int Volume() const { return m_volume.load(); }
  bool IsPlayerPlaying();
  // True from PlayFile until the play thread has finished its start.
  bool IsStarting() const { return m_startsQueued.load() > 0; }
  // Whole seconds of the open media: 1 without an engine, 0 while the play
  // thread has not opened the media yet.
  int64_t GetDurationSeconds();
  // Whole seconds played, as last read on the command thread (at most a
  // tenth of a second old) or as last asked for by a seek; 1 without an engine.
  int64_t GetPositionSeconds();
  void SetViewMode(int layout, bool resize);
  // The views' angles and limits again, for the layout playing (the pitch
  // correction allows for a fix); where the views lie stays as it is.
  void ReaimViews();
  void TiltViews(int delta);
  // Waits (at most `timeoutMs`) for the play and stop threads and the
  // queued commands to finish.
  bool WaitIdle(int timeoutMs);

  // -- settings and owner hooks (UI thread)
  void SetFace(int face) { m_face = face; }
  int GetFace() const { return m_face; }
  int GetLayout() const { return m_layout; }
  // The layout the next start lays out (SetViewMode changes it while playing).
  void SetLayout(int layout) { m_layout = layout; }
  void SetStartedCallback(OwnerCallback cb) { m_started = std::move(cb); }
  void SetSecondCallback(OwnerCallback cb) { m_second = std::move(cb); }
  void SetFinishedCallback(OwnerCallback cb) { m_finished = std::move(cb); }
  void SetFailureCallback(FailureCallback cb) { m_failure = std::move(cb); }
  void SetCannotPlayCallback(CannotPlayCallback cb) { m_cannotPlay = std::move(cb); }
  // The oldest recording whose start failed and that the owner has not
  // taken yet (the engine's error text is in the trace); empty when none.
  std::string TakeFailedStart();
  void SetOwnerWindow(platform::HWND owner) { m_ownerWindow = owner; }
  void SetVideoWindow(platform::HWND window) { m_videoWindow = window; }
  platform::HWND GetVideoWindow() const { return m_videoWindow; }
  // The video window's size, told by the owner whenever its control moves
  // (the window toolkit is not touched from the play thread). While
  // playing, the viewports follow a new size; the views' angles stay.
  void SetVideoSize(int width, int height);
  void SetStartPosition(int permille) { m_startPosition = permille; }
  // The next start stands still on the picture of its start position,
  // paused (a face changed while paused); cleared by that start.
  void SetStartPaused(bool paused) { m_startPaused = paused; }
  int GetStartPosition() const { return m_startPosition; }
  bool IsPaused() const { return m_paused.load(); }
  void SetHasFix(bool fix) { m_hasFix = fix; }
  bool HasFix() const { return m_hasFix; }
  // The calibration file of the current playback record; empty when none.
  std::string RecordCalibrationPath();
  // The default calibration file named in dozured.cfg.
  std::string DefaultCalibrationPath();
  const std::string& MediaPath() const { return m_requestedPath; }
  // The layout last given to the engine (for tests and benchmarks).
  playback::LayoutPlan LastLayout();
  // The engine of the current playback (null before the first start), for
  // owners that read the views' angles and zoom.
  std::shared_ptr<ISS_Domeview> CurrentEngine() { return Engine(); }

 protected:
  // The cylinder layout: the unrolled ring keeping its aspect in the window.
  virtual void ApplyCylinderLayout(int width, int height);

 private:
  std::shared_ptr<ISS_Domeview> Engine();
  enum class StartResult { kStarted, kCannotPlay, kReported, kAbandoned };
  // The play and stop threads take turns in the order the UI thread asked
  // for them; a turn is taken on the UI thread.
  uint64_t TakeTurn();
  void WaitForTurn(uint64_t turn);
  void EndTurn();
  // A start that a later stop has made pointless: it gives up.
  bool Abandoned(uint64_t turn) const { return turn < m_abandonBefore.load(); }
  void PlayThread(std::string path, uint64_t turn);
  StartResult OpenMedia(ISS_Domeview* engine, uint64_t turn);
  StartResult StartEngine(ISS_Domeview* engine, uint64_t turn);
  void StopThread(uint64_t turn);
  void EnsureRecordAndEngine();
  // With `placeViews` clear only the angles and their limits are set: the
  // rectangles and draw modes are in place already.
  void ApplyViewMode(ISS_Domeview* engine, int layout, bool placeViews = true);
  void LayOutViewports(ISS_Domeview* engine, const playback::LayoutPlan& plan);
  void SetViews(ISS_Domeview* engine, const playback::LayoutPlan& plan, const calib::CalibrationValues& lens);
  void ApplyAngleLimits(ISS_Domeview* engine, const playback::LayoutPlan& plan,
                        const calib::CalibrationValues& lens);
  calib::CalibrationValues LensOfRecord();
  int PitchCorrectionFor(ISS_Domeview* engine, const calib::CalibrationValues& lens);
  void JoinFinishedThreads();
  // Runs `task` on the command thread, after the tasks posted before it.
  void PostCommand(std::function<void()> task);
  void PostStep(bool forward);
  void RelayoutViewports();
  void PauseOnNewPlace(ISS_Domeview* engine);
  void RefreshPosition();  // command thread
  void CommandThread();
  static void OnEngineEnd(void* self);
  static void OnEngineStarted(void* self);
  static void OnEngineFailure(void* self, int code);

  // -- turns of the play and stop threads
  std::mutex m_turnGuard;
  std::condition_variable m_turnChanged;
  uint64_t m_nextTurn = 0;     // the next one to hand out
  uint64_t m_currentTurn = 0;  // the one that may run
  std::atomic<uint64_t> m_abandonBefore{0};

  // -- guarded by m_hMutex (play and stop threads, each in its turn)
  std::mutex m_hMutex;
  std::unique_ptr<ISS_InitParams> m_record;
  std::string m_mediaPath;        // the record's media path
  std::string m_calibrationPath;  // the record's calibration path
  playback::PlaySettings m_settings;

  // -- the engine; replaced only by the play thread, read by any
  mutable std::mutex m_engineGuard;
  std::shared_ptr<ISS_Domeview> m_engine;

  // -- threads
  std::mutex m_threadsGuard;
  std::vector<std::thread> m_threads;
  std::condition_variable m_idle;
  int m_running = 0;
  std::atomic<int> m_startsQueued{0};  // play threads that have not finished

  // -- the command thread: engine calls of user actions that may take the
  // engine a while (layouts rebuild meshes, seeks flush queues), so the UI
  // thread never waits for them
  std::mutex m_commandsGuard;
  std::condition_variable m_commandsWake;
  std::deque<std::function<void()>> m_commands;
  bool m_commandsQuit = false;
  bool m_commandBusy = false;
  std::thread m_commandThread;

  // -- shared flags
  std::atomic<bool> m_stopping{false};
  std::atomic<bool> m_failureReported{false};  // the engine's fail callback ran for this start
  std::atomic<bool> m_paused{false};
  std::atomic<bool> m_startPaused{false};
  std::atomic<bool> m_relayoutPending{false};
  std::atomic<bool> m_rear{false};  // the recording is a rear-camera one
  std::atomic<int64_t> m_durationSeconds{0};  // of the media the engine opened; 0 unknown
  std::atomic<int64_t> m_positionSeconds{0};  // see GetPositionSeconds
  std::atomic<int> m_videoWidth{0};
  std::atomic<int> m_videoHeight{0};

  // -- UI thread
  std::string m_requestedPath;
  std::string m_recordCalibrationCopy;
  platform::HWND m_ownerWindow = nullptr;
  platform::HWND m_videoWindow = nullptr;
  OwnerCallback m_started, m_second, m_finished;
  FailureCallback m_failure;
  CannotPlayCallback m_cannotPlay;
  int m_startPosition = 0;
  std::atomic<int> m_face{playback::kFaceDown};
  std::atomic<int> m_layout{playback::kLayoutFour};
  std::atomic<int> m_volume{64};
  std::atomic<bool> m_hasFix{false};
  std::mutex m_snapshotGuard;  // m_lastPlan, m_recordCalibrationCopy, m_failedStarts
  playback::LayoutPlan m_lastPlan;
  std::deque<std::string> m_failedStarts;
};
