// SHA-256 on Linux, by Nettle.
#include <nettle/sha2.h>

#include "platform/digest.h"

std::string Sha256(const std::string& bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  std::string digest(SHA256_DIGEST_SIZE, '\0');
  sha256_digest(&context, SHA256_DIGEST_SIZE, reinterpret_cast<uint8_t*>(&digest[0]));
  return digest;
}
