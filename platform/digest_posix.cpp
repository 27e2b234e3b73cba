// SHA-256 on Linux, by Nettle.
#include <nettle/sha2.h>

#include "platform/digest.h"

// A piece that cannot be had abandons the digest at once and gives the empty string, which the
// header reserves for failure.
std::string Sha256(NextPiece next, void* context) {
  sha256_ctx state;
  sha256_init(&state);
  for (;;) {
    const void* piece = nullptr;
    size_t size = 0;
    if (!next(context, &piece, &size)) {
      return std::string();
    }
    if (size == 0) {
      break;
    }
    sha256_update(&state, size, static_cast<const uint8_t*>(piece));
  }
  // The result is the raw digest bytes, not text in hex.
  std::string digest(SHA256_DIGEST_SIZE, '\0');
  sha256_digest(&state, SHA256_DIGEST_SIZE, reinterpret_cast<uint8_t*>(&digest[0]));
  return digest;
}
