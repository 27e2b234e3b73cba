# Sourced by the release scripts (package, check-msi, check-deb).

# The program's version, written once in project() in TOP/CMakeLists.txt.
project_version() {
  sed -n 's/^project(quillon-config VERSION \([0-9.]*\) .*/\1/p' "$1/CMakeLists.txt"
}

# The steps of a check: `failed` says what went wrong and marks the step and
# the whole check as failed (status 1); `passed` ends a step and says it
# passed unless one of its checks failed.
status=0
step_failed=0
failed() {
  echo "FAILED: $*"
  status=1
  step_failed=1
}
passed() {
  [ $step_failed -eq 0 ] && echo "ok: $*"
  step_failed=0
}
