# Sourced by the other scripts: where builds live and how ccache shares them.
# Builds sit outside the clone, one folder per clone path, so a fresh clone still
# builds from nothing while ccache lets it reuse what earlier clones compiled.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
clone_key=$(printf '%s' "$top" | md5sum | cut -c1-10)
export CORVANE_BUILD_ROOT=${CORVANE_BUILD_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane/build-$clone_key}
export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane/ccache}
export CCACHE_BASEDIR=$top
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
jobs=$(nproc)

# configure_and_build PRESET [TARGET...]
configure_and_build() {
  local preset=$1; shift
  cmake --preset "$preset" -S "$top" >/dev/null
  cmake --build "$CORVANE_BUILD_ROOT/$preset" -j "$jobs" ${1:+--target "$@"}
}
