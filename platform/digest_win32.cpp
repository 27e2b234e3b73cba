// SHA-256 on Windows, by the system's own cryptography (CNG, bcrypt.dll),
// through the calls Windows 7 has.
//
// bcrypt.dll is loaded by its full path in the system folder when a digest
// is asked for, not imported: an import would be looked for beside the
// program first, where a planted DLL of that name would run at every start.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <string>

#include "platform/digest.h"

namespace {

constexpr ULONG SHA256_BYTES = 32;

bool Succeeded(NTSTATUS status) { return status >= 0; }

// The system's library of that name, from the system folder only.
HMODULE SystemLibrary(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return nullptr;
  }
  return LoadLibraryW((std::wstring(folder, length) + L"\\" + name).c_str());
}

template <typename Function>
Function Resolved(HMODULE library, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

}  // namespace

std::string Sha256(NextPiece next, void* context) {
  HMODULE bcrypt = SystemLibrary(L"bcrypt.dll");
  if (bcrypt == nullptr) {
    return std::string();
  }
  auto openAlgorithm =
      Resolved<decltype(&BCryptOpenAlgorithmProvider)>(bcrypt, "BCryptOpenAlgorithmProvider");
  auto closeAlgorithm =
      Resolved<decltype(&BCryptCloseAlgorithmProvider)>(bcrypt, "BCryptCloseAlgorithmProvider");
  auto createHash = Resolved<decltype(&BCryptCreateHash)>(bcrypt, "BCryptCreateHash");
  auto hashData = Resolved<decltype(&BCryptHashData)>(bcrypt, "BCryptHashData");
  auto finishHash = Resolved<decltype(&BCryptFinishHash)>(bcrypt, "BCryptFinishHash");
  auto destroyHash = Resolved<decltype(&BCryptDestroyHash)>(bcrypt, "BCryptDestroyHash");
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (openAlgorithm == nullptr || closeAlgorithm == nullptr || createHash == nullptr || hashData == nullptr ||
      finishHash == nullptr || destroyHash == nullptr ||
      !Succeeded(openAlgorithm(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    FreeLibrary(bcrypt);
    return std::string();
  }
  std::string digest(SHA256_BYTES, '\0');
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool done = Succeeded(createHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  for (;;) {
    const void* piece = nullptr;
    size_t size = 0;
    if (!done || !next(context, &piece, &size)) {
      done = false;
      break;
    }
    if (size == 0) {
      break;
    }
    // Pieces are far smaller than a ULONG can count.
    done =
        Succeeded(hashData(hash, static_cast<PUCHAR>(const_cast<void*>(piece)), static_cast<ULONG>(size), 0));
  }
  done = done && Succeeded(finishHash(hash, reinterpret_cast<PUCHAR>(&digest[0]), SHA256_BYTES, 0));
  if (hash != nullptr) {
    destroyHash(hash);
  }
  closeAlgorithm(algorithm, 0);
  FreeLibrary(bcrypt);
  return done ? digest : std::string();
}
