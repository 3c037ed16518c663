#!/bin/sh
# Benchmarks our DANFE against a Node.js DANFE generator from the npm registry on the same invoices.
# The generator is installed into a temporary folder, used, and removed; nothing of it is committed.
#   bench/danfe/compara_node.sh            (TARVIX_BUILD: build folder, default build/)
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD="${TARVIX_BUILD:-$ROOT/build}"
PACOTE="${DANFE_NODE_PACOTE:-@alexssmusica/node-pdf-nfe@1.2.21}"
BENCH="$BUILD/bin/danfe_bench"
[ -x "$BENCH" ] || { echo "compile antes: ninja -C $BUILD danfe_bench" >&2; exit 1; }
command -v node >/dev/null && command -v npm >/dev/null || { echo "node e npm são necessários" >&2; exit 1; }
TMP=$(mktemp -d "${TMPDIR:-/tmp}/danfe-bench.XXXXXX")
trap 'rm -rf "$TMP"' EXIT INT TERM
echo "instalando $PACOTE em $TMP ..."
npm install --prefix "$TMP/node" --no-audit --no-fund --loglevel=error "$PACOTE" >/dev/null
cp "$ROOT/bench/danfe/danfe_node.js" "$TMP/node/"
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then mkdir -m 700 "$TMP/run" && export XDG_RUNTIME_DIR="$TMP/run"; fi
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$BENCH" --pasta "$TMP/xml" --node "$TMP/node/danfe_node.js" "$@"
