// SHA-256 of the data files as a record's header gives it: through nettle, or where the build has
// no nettle (the page) through the portable implementation.
#include "hosts/common/sha256.h"

#if !QUILLMAR_PORTABLE_SHA256
#include <nettle/sha2.h>
#endif

#include "hosts/common/run_record.h"

namespace hosts {

Sha256Digest Sha256(std::string_view bytes) {
#if QUILLMAR_PORTABLE_SHA256
  return PortableSha256(bytes);
#else
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  Sha256Digest digest;
  static_assert(sizeof digest == SHA256_DIGEST_SIZE);
  sha256_digest(&context, digest.size(), digest.data());
  return digest;
#endif
}

std::string Sha256Hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : Sha256(bytes)) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace hosts
