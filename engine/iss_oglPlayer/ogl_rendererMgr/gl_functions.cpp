/*
 * Loads the GL entry points through GLEW and turns a failure into a readable message for the
 * caller.
 */
#include "ogl_rendererMgr/gl_functions.h"

#include <GL/glew.h>

namespace domeview {

bool LoadGlFunctions(std::string* error) {
  const GLenum result = glewInit();
  if (result == GLEW_OK || result == GLEW_ERROR_NO_GLX_DISPLAY) return true;
  *error = reinterpret_cast<const char*>(glewGetErrorString(result));
  return false;
}

}  // namespace domeview
