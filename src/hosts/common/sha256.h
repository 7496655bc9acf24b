// SHA-256, the digest of a record's data files. The game takes it from nettle where the build has
// nettle; the page's build (WebAssembly, no nettle) uses the small implementation of its own in
// sha256_portable.cpp, which the native tests check against nettle.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace hosts {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The build's SHA-256 (sha256.cpp): nettle's, or the portable one where QUILLMAR_PORTABLE_SHA256
// is set.
Sha256Digest Sha256(std::string_view bytes);
// SHA-256 by the code of sha256_portable.cpp, whatever the build has.
Sha256Digest PortableSha256(std::string_view bytes);

}  // namespace hosts
