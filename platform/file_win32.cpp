// Files on Windows, by their wide paths.
#include <windows.h>
// windows.h first: aclapi.h needs its types.
#include <aclapi.h>

#include "platform/file.h"

// The open handle and the size read once when it was opened; SizeOfFile returns this stored size,
// not the file's size at the time of the call.
struct PlatformFile {
  HANDLE handle;
  uint64_t size;
};

namespace {

// On Windows char16_t and wchar_t are both 16-bit units, so the string's buffer is passed as it
// is; the pointer lives only as long as `text`.
const wchar_t* AsWide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// True when the folder holds an entry of the path's name, whatever it is:
// a link that leads nowhere has no attributes of its own to read.
bool FolderListsIt(const std::u16string& path) {
  WIN32_FIND_DATAW found;
  // A search by the exact name finds the folder's entry itself, so it succeeds even where the
  // entry's attributes cannot be read.
  HANDLE search = FindFirstFileExW(AsWide(path), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    return false;
  }
  FindClose(search);
  return true;
}

// Turns the error of a failed attribute read or open into the words of `failure`; both not-found
// errors read as a link that leads nowhere, and any other error as a plain refusal.
std::string Refusal(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "it is a link that leads nowhere";
    case ERROR_CANT_RESOLVE_FILENAME:
      return "it is a loop of links, or a chain of links too long to follow";
    default:
      return "it cannot be read";
  }
}

}  // namespace

PathKind KindOfPath(const std::u16string& path) {
  DWORD attributes = GetFileAttributesW(AsWide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    // Only a refusal to look counts as unknown; any other failure asks the folder's listing, so an
    // entry that is there but cannot be followed counts as a file and a missing name as nothing.
    if (error == ERROR_ACCESS_DENIED) {
      return PathKind::UNKNOWN;
    }
    return FolderListsIt(path) ? PathKind::NOT_A_FOLDER : PathKind::NOTHING;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::FOLDER : PathKind::NOT_A_FOLDER;
}

FileHandle OpenRegularFile(const std::u16string& path, std::string* failure) {
  DWORD attributes = GetFileAttributesW(AsWide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    *failure = Refusal(GetLastError());
    return nullptr;
  }
  // Folders and devices are refused from their attributes alone, before any open.
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    *failure = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? "it is a folder" : "it is a device";
    return nullptr;
  }
  // The sharing flags let others go on reading, writing or deleting the file while it is open;
  // OPEN_EXISTING never creates one.
  HANDLE handle =
      CreateFileW(AsWide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *failure = Refusal(GetLastError());
    return nullptr;
  }
  // What was opened, not what the name said a moment before.
  DWORD type = GetFileType(handle);
  BY_HANDLE_FILE_INFORMATION information = {};
  LARGE_INTEGER size = {};
  // A disk file that fails any of the later checks (a folder, no information, no size) gets the
  // general refusal, since the two special messages depend only on the type.
  if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !GetFileSizeEx(handle, &size)) {
    *failure = type == FILE_TYPE_PIPE   ? "it is a pipe"
               : type == FILE_TYPE_CHAR ? "it is a device"
                                        : "it is no regular file";
    CloseHandle(handle);
    return nullptr;
  }
  // The size is taken once here; later growth or shrinking of the file is not seen by SizeOfFile.
  return new PlatformFile{handle, static_cast<uint64_t>(size.QuadPart)};
}

uint64_t SizeOfFile(FileHandle file) { return file->size; }

bool ReadFileAt(FileHandle file, uint64_t offset, void* buffer, size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  while (size > 0) {
    // The offset of each read is given in the OVERLAPPED structure, split into its low and high 32
    // bits.
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    // Each read asks for at most 0x10000000 bytes, so a size_t larger than a DWORD can hold is
    // read in pieces: 0x30000000 bytes take three reads.
    DWORD piece = size < 0x10000000u ? static_cast<DWORD>(size) : 0x10000000u;
    DWORD got = 0;
    // Zero bytes read means the file ended before `size` bytes were had, so the call fails rather
    // than loop.
    if (!ReadFile(file->handle, bytes, piece, &got, &at) || got == 0) {
      return false;
    }
    bytes += got;
    size -= got;
    offset += got;
  }
  return true;
}

void CloseFile(FileHandle file) {
  CloseHandle(file->handle);
  delete file;
}

std::string WhoElseMayChange(const std::u16string& path) {
  PACL access = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // Only the DACL is asked for; `access` points into `descriptor`'s memory, which LocalFree
  // releases at the end, so it must not be used after that.
  if (GetNamedSecurityInfoW(AsWide(path), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            &access, nullptr, &descriptor) != ERROR_SUCCESS) {
    return std::string();
  }
  // The groups every user of the machine is in, by their well-known SIDs.
  struct Group {
    WELL_KNOWN_SID_TYPE type;
    const char* name;
  };
  // The names returned as text, in the order they are looked for.
  const Group groups[] = {{WinWorldSid, "Everyone"},
                          {WinAuthenticatedUserSid, "Authenticated Users"},
                          {WinBuiltinUsersSid, "Users"}};
  // Any one of these rights in an entry counts as leave to change the file.
  constexpr DWORD WRITE_RIGHTS =
      FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
  std::string who;
  // A null DACL grants everyone everything.
  if (access == nullptr) {
    who = "Everyone";
  }
  // Walks the entries in order and stops at the first that names one of the groups; only
  // access-allowed entries that apply to the object itself are weighed, and a failed GetAce ends
  // the walk.
  for (DWORD i = 0; access != nullptr && who.empty() && i < access->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(access, i, &entry)) {
      break;
    }
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) {
      continue;
    }
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    if ((allowed->Mask & WRITE_RIGHTS) == 0) {
      continue;
    }
    for (const Group& group : groups) {
      BYTE sid[SECURITY_MAX_SID_SIZE];
      DWORD size = sizeof sid;
      // Each well-known SID is built afresh and compared with the SID that starts at SidStart
      // inside the entry.
      if (CreateWellKnownSid(group.type, nullptr, sid, &size) && EqualSid(sid, &allowed->SidStart)) {
        who = group.name;
        break;
      }
    }
  }
  LocalFree(descriptor);
  // Empty both when no entry grants these groups a write right and when the security information
  // could not be read.
  return who;
}
