// The desktop module's one entry point, looked up by name by the host program.
#include "host/desktop.h"

extern "C" [[gnu::visibility("default")]] int evaluacion_escritorio(host::Session& session) {
  return host::RunDesktop(session);
}
