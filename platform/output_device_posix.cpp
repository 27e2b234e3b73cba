// Standard output on POSIX systems: file descriptor 1, written directly.
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cwchar>
#include <string>

#include "platform/output_device.h"

namespace {

bool outputIsTerminal = false;

constexpr char32_t REPLACEMENT = 0xFFFD;

// The next character of UTF-16 text; a unit that is not part of a valid
// pair stands for U+FFFD.
char32_t NextCharacter(const char16_t* text, size_t length, size_t* at) {
  char16_t unit = text[(*at)++];
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    if (*at < length && text[*at] >= 0xDC00 && text[*at] <= 0xDFFF) {
      char16_t low = text[(*at)++];
      return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
    }
    return REPLACEMENT;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    return REPLACEMENT;
  }
  return unit;
}

}  // namespace

void PrepareOutputDevice() {
  // open() takes the lowest free descriptor, so each closed one of 0, 1 and
  // 2 is taken in turn.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      (void)open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
  }
  outputIsTerminal = isatty(STDOUT_FILENO) != 0;
}

bool OutputIsTerminal() { return outputIsTerminal; }

void WriteToDevice(const char* data, size_t length) {
  while (length > 0) {
    ssize_t written = write(STDOUT_FILENO, data, length);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      // A parent may hand over a non-blocking descriptor: once its pipe is
      // full, wait until the reader makes room, then go on. Only a reader
      // that has gone away or a real error ends the writing.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd writable = {STDOUT_FILENO, POLLOUT, 0};
        if (poll(&writable, 1, -1) < 0 && errno != EINTR) {
          return;
        }
        continue;
      }
      return;
    }
    data += written;
    length -= static_cast<size_t>(written);
  }
}

void WriteCharactersToDevice(const char16_t* text, size_t length) {
  // The user's encoding for this thread only: the program's (and the
  // engine's) global locale stays "C".
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) {
    user = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }
  locale_t previous = uselocale(user);
  std::string bytes;
  std::mbstate_t state{};
  char encoded[MB_LEN_MAX];
  for (size_t at = 0; at < length;) {
    char32_t character = NextCharacter(text, length, &at);
    // With a state of its own, and this thread's locale, wcrtomb shares nothing.
    size_t size =
        std::wcrtomb(encoded, static_cast<wchar_t>(character), &state);  // NOLINT(concurrency-mt-unsafe)
    if (size == static_cast<size_t>(-1)) {
      state = std::mbstate_t{};
      bytes.push_back('?');
    } else {
      bytes.append(encoded, size);
    }
  }
  uselocale(previous);
  if (user != static_cast<locale_t>(nullptr)) {
    freelocale(user);
  }
  WriteToDevice(bytes.data(), bytes.size());
}
