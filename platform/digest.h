// Digests of bytes, by the system's or a well-kept library's own code.
#pragma once

#include <string>

// The SHA-256 digest of the bytes, as 32 raw bytes; empty when the system
// could not compute it.
std::string Sha256(const std::string& bytes);
