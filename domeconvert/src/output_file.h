#pragma once
// The MP4 a conversion writes: created under a temporary name beside the
// output and renamed to it only once complete, so that a stopped or failed
// conversion leaves no file, and an earlier file of the same name stays
// untouched until the new one is whole.

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>

#include "avhandles/av_handles.h"

namespace domeconvert {

// FFmpeg's text for an error code.
std::string AvErrorText(int code);

class OutputFile {
 public:
  ~OutputFile();  // removes the temporary file unless committed

  // Reserves a temporary name beside `path` and makes the MP4 context.
  bool Create(const std::string& path, std::string* error);
  AVFormatContext* context() const { return context_.get(); }
  AVStream* AddStream(std::string* error);

  // Opens the file and writes the header (faststart: the index goes to the
  // front when the trailer is written).
  bool Start(std::string* error);
  bool Write(AVPacket* packet, std::string* error);
  // Writes a packet copied from the source. One the muxer finds damaged
  // (its bitstream filter cannot read it) is left out and the file goes on.
  bool WriteCopied(AVPacket* packet, std::string* error);
  // Trailer, close, rename over the output path.
  bool Commit(std::string* error);
  // Closes and removes the temporary file; safe to call more than once.
  void Discard();

  const std::string& temporary_path() const { return temporary_; }

 private:
  bool Written(int code, std::string* error) const;

  av::Output context_;
  std::string path_, temporary_;
  bool started_ = false, committed_ = false;
};

}  // namespace domeconvert
