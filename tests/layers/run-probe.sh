#!/bin/sh
# run-probe.sh BUILD_TOOL BUILD_DIR TARGET
# Compiles the one source of a probe target with the very command the build would run for it
# (asked of the build tool, so include paths, definitions and flags are the library's), checking
# syntax only and stopping at the first error, which is the refusal a case looks for. Unlike a
# build of the target this neither takes the build tree's logs nor looks at the rest of the
# tree, so probes run side by side and cost one short compiler run each.
set -eu
cd "$2"
# The commands that make the target, its own (the compile of the probe) last.
cmd=$("$1" -t commands "$3" | tail -n 1)
[ -n "$cmd" ] || { echo "no build command for $3" >&2; exit 2; }
eval "$cmd -fsyntax-only -Wfatal-errors" 2>&1
