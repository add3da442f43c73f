#include "stalled_source.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "domeview/iss_domeview.h"
#include "silent_server.h"

namespace reliability {

StalledSourceFigures MeasureStalledSource(const std::string& scheme) {
  using namespace std::chrono_literals;
  StalledSourceFigures f;
  f.scheme = scheme;
  testsupport::SilentServer server;
  if (!server.ok()) return f.error = "no loopback server", f;
  const std::string url = server.Url(scheme, "clip.mp4");
  // On a thread of its own, so that an open that never gives up cannot hold
  // the bench; the engine and the thread are left behind then.
  auto engine = std::shared_ptr<ISS_Domeview>(CreateDomeview(), [](ISS_Domeview* e) { DestroyDomeview(e); });
  auto params = std::make_shared<ISS_InitParams>();
  auto media = std::make_shared<std::string>(url);
  params->media_path = media->c_str();
  params->calibration_path = "";
  params->logo_path = "";
  auto answer = std::make_shared<std::promise<int>>();
  std::future<int> code = answer->get_future();
  std::thread([engine, params, media, answer] { answer->set_value(engine->Init(params.get())); }).detach();
  if (code.wait_for(60s) != std::future_status::ready) return f.error = "no answer within 60 s", f;
  f.code = code.get();
  const auto answered = std::chrono::steady_clock::now();
  if (server.accepted() > 0) f.secondsToError = std::chrono::duration<double>(answered - server.first_accept()).count();
  f.error = engine->GetErrorText();
  while (!f.error.empty() && (f.error.back() == '\n' || f.error.back() == ';')) f.error.pop_back();
  return f;
}

}  // namespace reliability
