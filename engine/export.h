#pragma once

#if defined(_WIN32)
#define ENGINE_EXPORT __declspec(dllexport)
#else
#define ENGINE_EXPORT __attribute__((visibility("default")))
#endif

// The entry points' calling convention: the C compiler's default, or on
// 32-bit Windows the Windows API's (stdcall), exported under the same plain
// names (the build links with --kill-at).
#if defined(QUENNIX_STDCALL_ENTRIES)
#define ENGINE_CALL __attribute__((stdcall))
#else
#define ENGINE_CALL
#endif
