# Thin wrapper over CMake. `make demo` runs the program on the bundled
# example; `make check` builds and runs every test: the optimised build, the
# sanitizer builds, and both Windows builds under Wine.
JOBS ?= $(shell nproc)
ifeq ($(CI),true)
CONFIGURE_FLAGS += -DQUILLON_WERROR=ON
endif

.PHONY: all build demo windows check check-default check-asan check-tsan check-windows check-fuzz check-release bench fuzz package lint clean

all: build

build:
	scripts/install-deps
	cmake --preset default $(CONFIGURE_FLAGS)
	cmake --build --preset default -j $(JOBS)

demo: build
	./build/quillon-config examples/scanner.xml

# Both Windows builds: x86-64, and x86 for a 32-bit engine.
windows:
	scripts/install-deps windows
	cmake --preset windows $(CONFIGURE_FLAGS)
	cmake --build --preset windows -j $(JOBS)
	cmake --preset windows-x86 $(CONFIGURE_FLAGS)
	cmake --build --preset windows-x86 -j $(JOBS)

# The test presets set how many tests run at once: most of them wait on the
# program's fixed pauses.
check-default: build
	ctest --preset default
	# Once more from a background job of a non-interactive shell, which
	# starts its jobs with SIGINT and SIGQUIT ignored: what the tests start
	# must not inherit what the test runner was started with.
	sh -c './build/terminal_tests --gtest_brief=1 & wait $$!'

# A static pattern rule: make skips implicit rules for phony targets.
check-asan check-tsan: check-%:
	scripts/install-deps
	cmake --preset $* $(CONFIGURE_FLAGS)
	cmake --build --preset $* -j $(JOBS)
	ctest --preset $*

# The Windows test set rebuilds both Windows builds before it runs them.
check-windows: windows
	cmake --preset wine $(CONFIGURE_FLAGS)
	cmake --build --preset wine -j $(JOBS)
	ctest --preset wine

# The reader of engine files under libFuzzer: briefly in every check, for
# FUZZ_SECONDS per target with make fuzz.
FUZZ_SECONDS ?= 300
check-fuzz: build windows
	scripts/install-deps fuzz
	scripts/fuzz 30

fuzz: build windows
	scripts/install-deps fuzz
	scripts/fuzz $(FUZZ_SECONDS)

check: check-default check-asan check-tsan check-windows check-fuzz

# The release archives: hardening of the Linux program, two clones of HEAD
# built byte for byte alike, and signing with a throwaway certificate.
check-release: windows
	scripts/install-deps release
	scripts/check-release

# Formatting of every source file, clang-tidy over the program's own code
# (the Windows files with the mingw-w64 target and its headers), and a
# manual page that groff renders cleanly (tests/check-manual-page).
PROGRAM_SOURCES = $(filter-out %_win32.cpp %_x86.cpp,$(wildcard front/*.cpp console/*.cpp output/*.cpp run/*.cpp progress/*.cpp platform/*.cpp))
WINDOWS_SOURCES = $(wildcard front/*_win32.cpp console/*_win32.cpp platform/*_win32.cpp)
# The 32-bit Windows build's own files, read with its target and headers.
X86_SOURCES = $(wildcard run/*_x86.cpp)
# -Wuseless-cast is gcc's alone. One file a run: clang-tidy 14's analyzer
# misreads a va_list in a file that is not the first of its run.
TIDY_FLAGS = --quiet --extra-arg=-Wno-unknown-warning-option
MINGW_TIDY_FLAGS = --extra-arg=--target=x86_64-w64-mingw32 \
  $(foreach dir,$(shell scripts/mingw-include-dirs),--extra-arg=-isystem$(dir))
MINGW32_TIDY_FLAGS = --extra-arg=--target=i686-w64-mingw32 \
  $(foreach dir,$(shell scripts/mingw-include-dirs i686),--extra-arg=-isystem$(dir))
lint: windows
	scripts/install-deps lint
	cmake --preset default $(CONFIGURE_FLAGS)
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')
	echo $(PROGRAM_SOURCES) | xargs -n 1 -P $(JOBS) clang-tidy -p build $(TIDY_FLAGS)
	echo $(WINDOWS_SOURCES) | xargs -n 1 -P $(JOBS) clang-tidy -p build-windows $(TIDY_FLAGS) $(MINGW_TIDY_FLAGS)
	echo $(X86_SOURCES) | xargs -n 1 -P $(JOBS) clang-tidy -p build-windows-x86 $(TIDY_FLAGS) $(MINGW32_TIDY_FLAGS)
	cmake --build --preset default --target manual-page
	tests/check-manual-page build/quillon-config.1

# Figures beside their floors; bench/README.md says what was measured where.
bench:
	scripts/install-deps bench
	cmake --preset default $(CONFIGURE_FLAGS) -DQUILLON_BENCH=ON
	cmake --build --preset default -j $(JOBS) --target quillon_bench
	./build/quillon_bench --benchmark_min_time=0.5

# A .tar.gz of the Linux build and a .zip of each Windows build, in dist/
# with SHA256SUMS; signed when SIGN_PKCS12 and SIGN_PASSWORD are set.
package: build windows
	scripts/install-deps package
	scripts/package

clean:
	rm -rf build build-asan build-tsan build-windows build-windows-x86 build-wine build-fuzz dist
