// The one rule between bytes and 16-bit text where the system speaks bytes
// (Linux paths and arguments, narrow output): each byte is the unit of the
// same value, and back; a unit above 0xFF has no byte form and becomes '?'.
// No code page takes part. The one header that every platform concept may
// include.
#pragma once

#include <cstddef>
#include <string>

inline char NarrowUnit(char16_t unit) { return unit <= 0xFF ? static_cast<char>(unit) : '?'; }

inline std::string NarrowText(const std::u16string& text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (char16_t unit : text) {
    narrow.push_back(NarrowUnit(unit));
  }
  return narrow;
}

inline std::u16string WideText(const char* bytes, size_t length) {
  std::u16string wide;
  wide.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i])));  // NOLINT: i < length
  }
  return wide;
}

inline std::u16string WideText(const std::string& bytes) { return WideText(bytes.data(), bytes.size()); }
