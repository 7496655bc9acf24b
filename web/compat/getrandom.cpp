// getrandom for the WebAssembly build: Debian's emscripten declares it but its C library lacks it.
// getentropy draws from the browser's crypto.getRandomValues, in pieces of at most 256 bytes.
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned /*flags*/) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < length) {
    const std::size_t piece = std::min<std::size_t>(length - done, 256);
    if (getentropy(out + done, piece) != 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    done += piece;
  }
  return static_cast<ssize_t>(done);
}
