// Where a run can be stopped by the program's own tests.
#include "apps/tarvel-print/output/test_pause.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tarvel::print {

void PauseForTest(const char* point, const std::string& info) {
  const char* fdText = getenv("TARVEL_PRINT_TEST_PAUSE_FD");
  if (fdText == nullptr || *fdText == '\0') return;
  const int fd = atoi(fdText);
  const std::string line = std::string(point) + " " + info + "\n";
  // A socket: send, so that a closed seam is an error, not SIGPIPE.
  if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
    return;
  }
  char go;
  while (read(fd, &go, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace tarvel::print
