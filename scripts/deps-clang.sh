#!/usr/bin/env bash
# The compiler and runtime the fuzz and sanitizer jobs need (Debian 12 packages), on top of the
# build's own packages.
set -euo pipefail
exec "$(dirname "${BASH_SOURCE[0]}")/deps.sh" clang libclang-rt-14-dev "$@"
