// Digests of bytes, by the system's or a well-kept library's own code.
#pragma once

#include <cstddef>
#include <string>

// Gives the next piece of the bytes to digest: false when it cannot; a
// piece of no bytes at the end.
using NextPiece = bool (*)(void* context, const void** piece, size_t* size);

// The SHA-256 digest of the bytes given piece by piece, as 32 raw bytes, in
// memory of one piece whatever the size; empty when a piece could not be
// had or the system could not compute it.
std::string Sha256(NextPiece next, void* context);
