#include "hosts/common/stderr_aside.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace hosts {

int SetStderrAside() {
  const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved < 0) return -1;
  const char* log = std::getenv("QUILLMAR_LOG");
  int fd = -1;
  if (log != nullptr && *log != '\0')
    fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fd >= 0) {
    std::fflush(stderr);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  return saved;
}

void PutStderrBack(int& saved) {
  if (saved < 0) return;
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  saved = -1;
}

}  // namespace hosts
