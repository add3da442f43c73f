#include "output_file.h"

extern "C" {
#include <libavutil/dict.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace domeconvert {

std::string AvErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Create(const std::string& path, std::string* error) {
  path_ = path;
  // A name no one else uses, created here with the usual permissions (the
  // umask applies); the muxer then writes into it.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; temporary_.empty(); ++attempt) {
    const std::string name = path + ".part-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      temporary_ = name;
    } else if (errno != EEXIST || attempt > 100) {
      *error = "cannot write beside \"" + path + "\": " + std::string(strerror(errno));
      return false;
    }
  }
  AVFormatContext* context = nullptr;
  const int code = avformat_alloc_output_context2(&context, nullptr, "mp4", temporary_.c_str());
  if (code < 0 || !context) {
    *error = "cannot make an MP4 muxer: " + AvErrorText(code);
    return false;
  }
  context_.reset(context);
  return true;
}

AVStream* OutputFile::AddStream(std::string* error) {
  AVStream* stream = avformat_new_stream(context_.get(), nullptr);
  if (!stream) *error = "cannot add a stream to the output";
  return stream;
}

bool OutputFile::Start(std::string* error) {
  int code = avio_open(&context_->pb, temporary_.c_str(), AVIO_FLAG_WRITE);
  if (code < 0) {
    *error = "cannot open \"" + temporary_ + "\": " + AvErrorText(code);
    return false;
  }
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "+faststart", 0);
  code = avformat_write_header(context_.get(), &options);
  av_dict_free(&options);
  if (code < 0) {
    *error = "cannot write the MP4 header: " + AvErrorText(code);
    return false;
  }
  started_ = true;
  return true;
}

bool OutputFile::Write(AVPacket* packet, std::string* error) {
  return Written(av_interleaved_write_frame(context_.get(), packet), error);
}

bool OutputFile::WriteCopied(AVPacket* packet, std::string* error) {
  const int code = av_interleaved_write_frame(context_.get(), packet);
  return code == AVERROR_INVALIDDATA || Written(code, error);
}

bool OutputFile::Written(int code, std::string* error) const {
  if (code < 0) *error = "cannot write to \"" + temporary_ + "\": " + AvErrorText(code);
  return code >= 0;
}

bool OutputFile::Commit(std::string* error) {
  int code = av_write_trailer(context_.get());
  started_ = false;
  if (code < 0) {
    *error = "cannot finish \"" + temporary_ + "\": " + AvErrorText(code);
    return false;
  }
  code = avio_closep(&context_->pb);
  if (code < 0) {
    *error = "cannot close \"" + temporary_ + "\": " + AvErrorText(code);
    return false;
  }
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    *error = "cannot rename \"" + temporary_ + "\" to \"" + path_ + "\": " + std::string(strerror(errno));
    return false;
  }
  committed_ = true;
  return true;
}

void OutputFile::Discard() {
  context_.reset();  // closes the file if it is still open
  started_ = false;
  if (!committed_ && !temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
}

}  // namespace domeconvert
