# What the scripts share; they source it.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Lets ccache serve one clone's objects to another.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
sample_portrait=/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg

example_packages=(g++ cmake ninja-build libjpeg62-turbo-dev libpng-dev libcli11-dev
                  python-matplotlib-data)
test_packages=("${example_packages[@]}" ccache pkg-config libgtest-dev libbenchmark-dev
               libeigen3-dev default-jdk-headless libimage-exiftool-perl)

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# Shows a command's output only when it fails.
quietly() {
  local output
  output=$("$@" 2>&1) || { printf '%s\n' "$output" >&2; return 1; }
}

# Installs those of the Debian packages that are missing. NAME:ARCH adds the architecture.
need_packages() {
  if ! command -v dpkg-query >/dev/null; then
    echo "This is not Debian; going on in the hope that it has the likes of: $*" >&2
    return
  fi
  local package missing=()
  for package; do
    [[ $(dpkg-query -W -f '${db:Status-Status} ' "$package" 2>/dev/null) =~ (^| )installed ]] ||
      missing+=("$package")
  done
  [ ${#missing[@]} -gt 0 ] || return 0

  echo "Installing ${missing[*]}" >&2
  for package in "${missing[@]}"; do
    if [[ $package == *:* ]]; then as_root dpkg --add-architecture "${package#*:}"; fi
  done
  quietly as_root apt-get update
  quietly as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install --yes --no-install-recommends "${missing[@]}"
}

# build PRESET [arguments of cmake --build]
build() {
  [ -d "$root/build/$1" ] || echo "Building build/$1" >&2
  (cd "$root" && quietly cmake --preset "$1" && quietly cmake --build --preset "$@")
}
