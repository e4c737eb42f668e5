# Run-time options of the sanitizer builds (scripts/sanitize.sh, fuzz/run.sh).
# shellcheck shell=bash
# halt_on_error: the first report ends the process, so a test or fuzz run cannot pass over it.
# Leaks are detected; the suppressions name only third-party libraries (Qt's plugins, fontconfig).
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
# intercept_tls_get_addr=0: the runtime's __tls_get_addr interceptor (GCC up to 13, LLVM up to 16)
# now and then misreads a dynamic TLS block, and the leak check at exit dies with SIGSEGV.
# The suppressions are read by every process of the run, the tests' children that run as another user
# too, who may not enter the folder the checkout lies in: they read a copy that every user can read.
talvo_lsan_suppressions="$(mktemp "${TMPDIR:-/tmp}/talvo-lsan-suppressions.XXXXXX")"
cp "$talvo_top/scripts/lsan-suppressions.txt" "$talvo_lsan_suppressions"
chmod 0644 "$talvo_lsan_suppressions"
trap 'rm -f "$talvo_lsan_suppressions"' EXIT
export LSAN_OPTIONS="suppressions=$talvo_lsan_suppressions:print_suppressions=0:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
