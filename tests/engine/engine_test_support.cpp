/*
 * Provides the helpers the engine tests share: sample and scratch paths, engine creation, owned
 * open parameters, and observers that watch playback. PictureLog and FrameReadback install lambdas
 * in domeview::TestHooks when built and clear them when destroyed. The engine calls these lambdas,
 * which append or store under a mutex and notify a condition variable that the Wait and Next
 * methods block on with a timeout. The MP4 helpers read a whole file into a string, patch bytes
 * they find by walking big-endian size-and-type box headers, and write the file back. Remux copies
 * chosen streams into a new container, a background thread serves a folder over loopback HTTP, and
 * HostWindow pairs Xlib windows with platform window handles.
 */
#include "engine_test_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <GL/gl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "engine_hooks.h"
#include "platform/paths.h"
#include "platform/window_messages.h"
#include "platform/window_registry.h"
#include "samplegen/frame_renderer.h"

// Last: Xlib defines macros such as None and Bool.
#include <X11/Xlib.h>

namespace enginetest {

// The encoders' and demultiplexers' chatter would bury the test output.
const int kQuietLibraries = (av_log_set_level(AV_LOG_ERROR), 0);

std::string SamplePath(const std::string& name) {
  // The environment variable, when set, overrides the compiled-in folder; for example,
  // KESTRA_SAMPLES_DIR=/s and name "a.mp4" give "/s/a.mp4".
  const char* folder = std::getenv("KESTRA_SAMPLES_DIR");
  return std::string(folder ? folder : KESTRA_SAMPLES_DIR) + "/" + name;
}

std::string ScratchPath(const std::string& name) {
  const std::string folder = platform::ProgramFolder() + "scratch/";
  // The folder is made on every call; create_directories does nothing when it already exists and
  // throws filesystem_error when it cannot be made.
  std::filesystem::create_directories(folder);
  return folder + name;
}

Engine NewEngine() {
  Engine engine(CreateDomeview());
  // The volume is set only when CreateDomeview yields an engine, so callers must still check the
  // result.
  if (engine) engine->SetVolume(64);
  return engine;
}

OpenParams::OpenParams(std::string media) : media_(std::move(media)), calibration_(SamplePath("lens_1920x1080.inf")) {
  // params_ points into this object's own strings, so those pointers are valid only while this
  // object lives.
  params_.media_path = media_.c_str();
  params_.calibration_path = calibration_.c_str();
  // An empty logo path rather than a null pointer.
  params_.logo_path = "";
}

// ---------------------------------------------------------------- callbacks

void PlaybackEvents::OnEnd(void* self) {
  // self is the PlaybackEvents that Play passed as user data. The counter changes under the lock,
  // so a waiter cannot miss the notification between checking its predicate and starting to wait.
  auto* events = static_cast<PlaybackEvents*>(self);
  std::lock_guard<std::mutex> lock(events->lock_);
  ++events->ends_;
  events->changed_.notify_all();
}

void PlaybackEvents::OnFail(void* self, int code) {
  auto* events = static_cast<PlaybackEvents*>(self);
  std::lock_guard<std::mutex> lock(events->lock_);
  // Only the latest failure code is kept. A failure also wakes WaitForEnd, but its predicate looks
  // only at ends_, so it goes back to waiting.
  events->fail_code_ = code;
  events->changed_.notify_all();
}

bool PlaybackEvents::WaitForEnd(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(lock_);
  // Returns false when the timeout passes before any end was counted; an end counted before this
  // call satisfies it at once.
  return changed_.wait_for(lock, timeout, [&] { return ends_ > 0; });
}

// ---------------------------------------------------------------- picture log

PictureLog::PictureLog() {
  // Each instance replaces whatever picture_shown and presented hooks were installed, so only the
  // last-built log receives pictures. The frame code is read from plane 0 before taking the lock,
  // so the caller is held only for the append.
  domeview::TestHooks().picture_shown = [this](const domeview::ShownPicture& shown) {
    const AVFrame* picture = shown.picture;
    const int code = samplegen::ReadFrameCode(picture->data[0], picture->linesize[0], picture->width, picture->height);
    std::lock_guard<std::mutex> lock(lock_);
    entries_.push_back({code, shown.picture_ms, shown.clock_ms, Clock::now()});
    changed_.notify_all();
  };
  // presented_ is atomic and changes without the lock, so none of the Wait methods can wait on it.
  domeview::TestHooks().presented = [this] { ++presented_; };
}

PictureLog::~PictureLog() {
  // Clearing the hooks leaves the engine with no pointer to this object; playback must already be
  // stopped, which StopFirst arranges in the tests.
  domeview::TestHooks().picture_shown = nullptr;
  domeview::TestHooks().presented = nullptr;
}

std::vector<PictureLog::Entry> PictureLog::Entries() const {
  std::lock_guard<std::mutex> lock(lock_);
  // Returns a copy, so the caller can read it while the engine keeps appending.
  return entries_;
}

size_t PictureLog::Count() const {
  std::lock_guard<std::mutex> lock(lock_);
  return entries_.size();
}

int PictureLog::LastCode() const {
  std::lock_guard<std::mutex> lock(lock_);
  // -1 for an empty log, the same value an unreadable code gives.
  return entries_.empty() ? -1 : entries_.back().code;
}

bool PictureLog::WaitFor(const std::function<bool(const std::vector<Entry>&)>& done,
                         std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(lock_);
  // The predicate runs under the lock, once on entry and again after every wake-up.
  return changed_.wait_for(lock, timeout, [&] { return done(entries_); });
}

bool PictureLog::WaitForCount(size_t count, std::chrono::milliseconds timeout) const {
  return WaitFor([count](const std::vector<Entry>& e) { return e.size() >= count; }, timeout);
}

int PictureLog::WaitForNext(size_t count, std::chrono::milliseconds timeout) const {
  // The target is taken from the current count; for example, 5 entries and count 1 wait for a
  // sixth. -2 marks a timeout, apart from the -1 of LastCode.
  const size_t target = Count() + count;
  return WaitForCount(target, timeout) ? LastCode() : -2;
}

::testing::AssertionResult CodesAscend(const std::vector<PictureLog::Entry>& entries, int first, int last) {
  // Codes must rise strictly. With first 0 and last 4, the codes 0, 1, 3, 4 pass, but 0, 2, 2 fail
  // at the repeated 2.
  if (entries.empty()) return ::testing::AssertionFailure() << "no picture was shown";
  if (entries.front().code != first) {
    return ::testing::AssertionFailure() << "first picture " << entries.front().code << ", not " << first;
  }
  for (size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].code <= entries[i - 1].code) {
      return ::testing::AssertionFailure() << "picture " << entries[i].code << " after " << entries[i - 1].code;
    }
  }
  if (entries.back().code != last) {
    return ::testing::AssertionFailure() << "last picture " << entries.back().code << ", not " << last;
  }
  return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------- frame read-back

FrameReadback::FrameReadback(const domeview::ViewRect& rect) : rect_(rect) {
  domeview::TestHooks().drawn = [this] {
    // The pixels are read outside the lock into a local buffer that is then moved in, so Next
    // holds the lock only for the swap.
    std::vector<uint8_t> pixels(size_t(rect_.width) * rect_.height * 3);
    // Rows are width*3 bytes. For a width of 481 a row is 1443 bytes, and the default pack
    // alignment of 4 would pad it to 1444 and write past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(rect_.x, rect_.y, rect_.width, rect_.height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    std::lock_guard<std::mutex> lock(lock_);
    pixels_ = std::move(pixels);
    ++frames_;
    changed_.notify_all();
  };
}

FrameReadback::~FrameReadback() { domeview::TestHooks().drawn = nullptr; }

std::vector<uint8_t> FrameReadback::Next(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(lock_);
  // Only frames drawn after this call count, because the wait compares against the count seen on
  // entry.
  const int64_t seen = frames_;
  if (!changed_.wait_for(lock, timeout, [&] { return frames_ > seen; })) return {};
  return pixels_;
}

// ---------------------------------------------------------------- files

std::string MakeRecording(samplegen::RecordingSpec spec) {
  // The static map remembers the paths written in this process, so later tests reuse the file. A
  // failed write is not recorded, so the next call tries again. The path is returned even then,
  // after the current test has been marked failed.
  static std::map<std::string, std::string> made;
  const std::string path = ScratchPath(spec.path);
  if (made.count(path)) return path;
  spec.path = path;
  std::string error;
  if (!samplegen::WriteRecording(spec, &error)) {
    ADD_FAILURE() << "cannot write " << path << ": " << error;
    return path;
  }
  made[path] = path;
  return path;
}

namespace {

struct InputCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

struct Picked {
  Input input;
  int from = -1;  // stream index in the input
  AVStream* to = nullptr;
};

bool OpenPicks(const std::vector<StreamPick>& picks, AVFormatContext* out, std::vector<Picked>* opened,
               std::string* error) {
  for (const StreamPick& pick : picks) {
    AVFormatContext* raw = nullptr;
    // The comma expression sets the error text and returns false. Inputs opened by earlier picks
    // stay in *opened and are closed when the caller's vector goes.
    if (avformat_open_input(&raw, pick.path.c_str(), nullptr, nullptr) < 0) return *error = "open " + pick.path, false;
    Picked picked;
    picked.input.reset(raw);
    avformat_find_stream_info(raw, nullptr);
    picked.from = av_find_best_stream(raw, pick.type, -1, -1, nullptr, 0);
    if (picked.from < 0) return *error = "no such stream in " + pick.path, false;
    picked.to = avformat_new_stream(out, nullptr);
    avcodec_parameters_copy(picked.to->codecpar, raw->streams[picked.from]->codecpar);
    // A codec tag copied from another container can be refused by the output muxer; 0 lets the
    // muxer choose its own.
    picked.to->codecpar->codec_tag = 0;
    // This is only a hint: avformat_write_header may change the output time base, so Remux
    // rescales with the value it holds afterwards.
    picked.to->time_base = raw->streams[picked.from]->time_base;
    opened->push_back(std::move(picked));
  }
  return true;
}

}  // namespace

bool Remux(const std::string& output, const std::vector<StreamPick>& picks, std::string* error) {
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, nullptr, output.c_str()) < 0) return *error = "output", false;
  // The deleter closes the output file only if avio_open got that far. The inputs in opened are
  // destroyed before this owner because they are declared after it.
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> owner(out, [](AVFormatContext* c) {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  });
  std::vector<Picked> opened;
  if (!OpenPicks(picks, out, &opened, error)) return false;
  if (avio_open(&out->pb, output.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(out, nullptr) < 0) {
    return *error = "write header of " + output, false;
  }
  AVPacket* packet = av_packet_alloc();
  for (Picked& picked : opened) {
    // Each input is read to its end in turn, so picks come out one after another.
    // av_interleaved_write_frame buffers packets and orders them by time across streams.
    while (av_read_frame(picked.input.get(), packet) >= 0) {
      if (packet->stream_index == picked.from) {
        av_packet_rescale_ts(packet, picked.input->streams[picked.from]->time_base, picked.to->time_base);
        packet->stream_index = picked.to->index;
        // The byte position in the input means nothing in the output file.
        packet->pos = -1;
        av_interleaved_write_frame(out, packet);
      }
      av_packet_unref(packet);
    }
  }
  av_packet_free(&packet);
  // A failing trailer sets the error text and makes the result false.
  return av_write_trailer(out) >= 0 || (*error = "trailer", false);
}

namespace {

// Offset of the first box of `type` among the boxes in [begin, end); npos when none.
size_t FindBox(const std::string& data, size_t begin, size_t end, const char* type) {
  // Each box starts with a 32-bit big-endian size that includes its 8-byte header, followed by a
  // 4-byte type. The type is checked before the size, so a box with size 0 or 1 is still found
  // when it is the wanted one. Otherwise a size below 8 stops the search, because stepping by it
  // would not advance past the header.
  for (size_t at = begin; at + 8 <= end;) {
    const uint32_t size = (uint8_t(data[at]) << 24) | (uint8_t(data[at + 1]) << 16) | (uint8_t(data[at + 2]) << 8) |
                          uint8_t(data[at + 3]);
    if (data.compare(at + 4, 4, type) == 0) return at;
    if (size < 8) break;
    at += size;
  }
  return std::string::npos;
}

size_t BoxEnd(const std::string& data, size_t at) {
  return at + ((uint8_t(data[at]) << 24) | (uint8_t(data[at + 1]) << 16) | (uint8_t(data[at + 2]) << 8) |
               uint8_t(data[at + 3]));
}

}  // namespace

bool BlankMediaData(const std::string& mp4Path, std::string* error) {
  std::string data;
  {
    std::ifstream in(mp4Path, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const size_t box = FindBox(data, 0, data.size(), "mdat");
  if (box == std::string::npos) return *error = "no mdat box", false;
  // The 8-byte header is kept so the box still parses. The end is clamped to the data for a box
  // whose size runs past the end of the file.
  std::fill(data.begin() + static_cast<ptrdiff_t>(box + 8),
            data.begin() + static_cast<ptrdiff_t>(std::min(BoxEnd(data, box), data.size())), '\0');
  std::ofstream(mp4Path, std::ios::binary | std::ios::trunc) << data;
  return true;
}

bool DamageSoundHeader(const std::string& mp4Path, std::string* error, int track) {
  std::string data;
  {
    std::ifstream in(mp4Path, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  size_t esds = data.find("esds");
  // track skips that many earlier occurrences of the text "esds"; track 1 uses the second one.
  for (int i = 0; i < track && esds != std::string::npos; ++i) esds = data.find("esds", esds + 4);
  if (esds == std::string::npos) return *error = "no esds box", false;
  size_t at = esds + 8;  // past the type and the version and flags
  // A descriptor: a tag byte, then a length of up to four bytes of 7 bits.
  const auto enter = [&](uint8_t tag) {
    if (at >= data.size() || uint8_t(data[at]) != tag) return false;
    ++at;
    // Each length byte with the high bit set is followed by another, up to four bytes. The length
    // value itself is skipped, not used.
    for (int i = 0; i < 4 && at < data.size() && (uint8_t(data[at++]) & 0x80); ++i) {
    }
    return true;
  };
  if (!enter(0x03)) return *error = "no elementary stream descriptor", false;
  at += 3;  // ES_ID and flags (the samples set no optional fields)
  if (!enter(0x04)) return *error = "no decoder configuration", false;
  // These are objectTypeIndication (1 byte), streamType (1), bufferSizeDB (3), maxBitrate (4) and
  // avgBitrate (4) of the decoder configuration descriptor.
  at += 13;
  if (!enter(0x05) || at + 2 > data.size()) return *error = "no decoder specific information", false;
  // Audio object type 95 (an escape to a type that does not exist).
  data[at] = char(0xff);
  data[at + 1] = char(0xff);
  std::ofstream(mp4Path, std::ios::binary | std::ios::trunc) << data;
  return true;
}

bool SetFirstTrackDuration(const std::string& mp4Path, double seconds, std::string* error) {
  std::string data;
  {
    std::ifstream in(mp4Path, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  size_t box = 0, begin = 0, end = data.size();
  // Each search is limited to the payload of the box found before it, which takes the first trak
  // in moov, then its mdia, then that mdia's mdhd.
  for (const char* type : {"moov", "trak", "mdia", "mdhd"}) {
    box = FindBox(data, begin, end, type);
    if (box == std::string::npos) return *error = std::string("no ") + type + " box", false;
    begin = box + 8;
    end = BoxEnd(data, box);
  }
  if (data[box + 8] != 0) return *error = "version 1 mdhd", false;
  // In a version 0 mdhd, version and flags, creation time and modification time take 4 bytes each
  // after the header, so the timescale is at +20 and the duration follows at +24.
  const size_t timescaleAt = box + 20;
  const uint32_t timescale = (uint8_t(data[timescaleAt]) << 24) | (uint8_t(data[timescaleAt + 1]) << 16) |
                             (uint8_t(data[timescaleAt + 2]) << 8) | uint8_t(data[timescaleAt + 3]);
  // The result is truncated; for example, 2.5 seconds at a timescale of 30000 gives 75000. Only
  // this media header changes, not the durations in tkhd or mvhd.
  const auto duration = static_cast<uint32_t>(seconds * timescale);
  for (int i = 0; i < 4; ++i) data[timescaleAt + 4 + i] = static_cast<char>(duration >> (24 - 8 * i));
  std::ofstream(mp4Path, std::ios::binary | std::ios::trunc) << data;
  return true;
}

// std::system returns the raw wait status, which is 0 only when the shell ran and the command
// exited with 0.
bool RunCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

// ---------------------------------------------------------------- HTTP

LoopbackHttpServer::LoopbackHttpServer(std::string folder) : folder_(std::move(folder)) {
  // The port is left at 0 by the value-initialised address, so the kernel picks a free one and
  // getsockname reads it back. If setup fails, no thread starts and port_ stays 0.
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener_, 8) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "no loopback socket";
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread(&LoopbackHttpServer::Serve, this);
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // Serve sees stop_ within one 50 ms poll. The listener is closed only after the join, so the
  // thread never polls a closed descriptor.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  close(listener_);
}

std::string LoopbackHttpServer::Url(const std::string& name) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
}

void LoopbackHttpServer::Serve() {
  while (!stop_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 50 ms timeout bounds how long shutdown waits. Connections are answered one at a time on
    // this thread.
    if (poll(&waiting, 1, 50) <= 0) continue;
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    Answer(connection);
    close(connection);
  }
}

void LoopbackHttpServer::Answer(int connection) {
  std::string request;
  char buffer[2048];
  // Reading stops at the blank line that ends the headers; any request body is not read.
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = recv(connection, buffer, sizeof(buffer), 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<size_t>(n));
  }
  std::istringstream line(request);
  std::string method, target;
  line >> method >> target;
  // The request target is appended to the folder as it stands; for example, "/tmp/s" and "/a.mp4"
  // give "/tmp/s/a.mp4".
  std::ifstream file(folder_ + target, std::ios::binary);
  const std::string body(std::istreambuf_iterator<char>(file), {});
  const std::string head = file || !body.empty()
                               ? "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                     "\r\nConnection: close\r\n\r\n"
                               : std::string("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  // HEAD gets the same Content-Length as GET but no body.
  const std::string reply = head + (method == "HEAD" ? "" : body);
  for (size_t sent = 0; sent < reply.size();) {
    // MSG_NOSIGNAL makes a client that hangs up early produce an error return here instead of a
    // SIGPIPE that would end the test program.
    const ssize_t n = send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// ---------------------------------------------------------------- host window

HostWindow::HostWindow(int width, int height) {
  // The UI thread is bound before any window handle is made on this thread.
  platform::BindUiThread();
  Display* display = XOpenDisplay(nullptr);
  display_ = display;
  if (!display) {
    const char* name = std::getenv("DISPLAY");
    ADD_FAILURE() << "cannot open the X display " << (name ? name : "(DISPLAY unset)");
    return;
  }
  const int screen = DefaultScreen(display);
  topId_ = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, 0, 0);
  // The child is the same size as the top window and sits at its origin, so the engine's drawing
  // covers the whole window.
  childId_ = XCreateSimpleWindow(display, topId_, 0, 0, width, height, 0, 0, 0);
  XMapWindow(display, childId_);
  XMapWindow(display, topId_);
  // XSync makes sure the server has made and mapped both windows before their IDs are handed to
  // the engine's own connection or to xdotool.
  XSync(display, False);
  parent_ = platform::CreateWindowHandle();
  child_ = platform::CreateWindowHandle(parent_);
  platform::SetWindowHandler(parent_, [this](platform::HWND, platform::UINT message, platform::WPARAM wParam,
                                             platform::LPARAM) -> platform::LRESULT {
    // For a dropped file, wParam carries a C string that is copied at once; other messages record
    // an empty text.
    std::string text = message == platform::kMsgFileDropped ? reinterpret_cast<const char*>(wParam) : "";
    messages_.push_back({message, wParam, text});
    return 0;
  });
}

HostWindow::~HostWindow() {
  platform::DestroyWindowHandle(child_);
  platform::DestroyWindowHandle(parent_);
  if (auto* display = static_cast<Display*>(display_)) {
    // Destroying the top window also destroys its X child.
    XDestroyWindow(display, topId_);
    XCloseDisplay(display);
  }
}

// Linking is kept separate from the constructor so a test chooses when the engine can find the
// native window.
void HostWindow::RegisterChildId() { platform::SetNativeWindowId(child_, childId_); }

bool HostWindow::PumpUntil(const std::function<bool(const std::vector<Message>&)>& done,
                           std::chrono::milliseconds timeout) {
  const auto giveUp = Clock::now() + timeout;
  for (;;) {
    // Dispatching runs the parent's handler on this thread, so messages_ grows only here and needs
    // no lock.
    platform::DispatchPostedMessages();
    if (done(messages_)) return true;
    // done is checked before the deadline, so messages dispatched in the last pass still count.
    if (Clock::now() > giveUp) return false;
    std::this_thread::sleep_for(10ms);
  }
}

}  // namespace enginetest
