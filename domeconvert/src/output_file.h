#pragma once
// The MP4 a conversion writes: created under a temporary name beside the
// output ("<output>.part-<process>-<n>") and renamed to it only once
// complete, so that a stopped or failed conversion leaves no file, and an
// earlier file of the same name stays untouched until the new one is whole.
//
// A converter that was killed cannot remove its part: the next conversion
// into the folder does. A part is stale when no process holds its lock
// (each writer locks its part as long as it writes) and the process that
// named it is gone.

extern "C" {
#include <libavformat/avformat.h>
}

#include <functional>
#include <string>

#include "avhandles/av_handles.h"

namespace domeconvert {

// FFmpeg's text for an error code.
std::string AvErrorText(int code);

class OutputFile {
 public:
  ~OutputFile();  // removes the temporary file unless committed

  // Removes stale parts beside `path`, reserves a temporary name beside it
  // and makes the MP4 context.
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
  // Trailer, close, `complete` on the closed temporary file (what goes into
  // the file beside the muxer's work), rename over the output path.
  using Completion = std::function<bool(const std::string& temporary, std::string* error)>;
  bool Commit(std::string* error, const Completion& complete = {});
  // Closes and removes the temporary file; safe to call more than once.
  void Discard();

  // Removes the parts in `folder` that no conversion writes any more; the
  // number removed.
  static int RemoveStaleParts(const std::string& folder);

  const std::string& temporary_path() const { return temporary_; }

 private:
  bool Written(int code, std::string* error) const;

  av::Output context_;
  std::string path_, temporary_;
  int lock_ = -1;  // the part, open and locked while it is written
  bool started_ = false, committed_ = false;
};

}  // namespace domeconvert
