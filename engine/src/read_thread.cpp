// The read thread: the reader stage (reader.h) runs on it between the start
// and end bookkeeping every engine thread shares.

#include "iss_domeview_impl.h"
#include "thread_name.h"

namespace domeview {

void ISS_DomeviewImpl::ReadThreadMain() {
  NameThisThread("read");
  SetStartState(&ThreadStarts::read, kStarted);
  reader_.Run();
  EndOfThread(&PlaybackFlags::read_running);
}

}  // namespace domeview
