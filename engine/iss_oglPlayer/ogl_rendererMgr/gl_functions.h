#pragma once
// Loading the GL entry points for the context current on this thread.

#include <string>

namespace domeview {

// False, with the reason in *error, when the entry points cannot be
// loaded. GLEW also looks for the GLX display of the current context and
// reports its absence as a failure; a context that SDL made through EGL
// has none, though the GL functions are loaded by then. That answer is
// taken as success (it came now and then on the test machine too).
bool LoadGlFunctions(std::string* error);

}  // namespace domeview
