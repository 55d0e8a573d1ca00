#!/usr/bin/env bash
# One entry for a fresh Debian 12 machine: installs what is missing, builds, then
#   demo  - runs the main job on the embedded default
#   test  - builds and runs the whole test suite (unit, end-to-end, sanitizer and fuzz runs)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-demo}

packages=(cmake ninja-build g++ clang clang-format libclang-rt-14-dev pkg-config
          libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libdeflate-dev
          qt6-base-dev libgl-dev libxcb1-dev libfontconfig-dev fontconfig fonts-dejavu-core
          gzip findutils man-db hyperfine python3 dpkg-dev file desktop-file-utils nettle-dev
          libiso9660-dev libtsk-dev genisoimage xorriso dosfstools mtools
          wine wine64 mingw-w64
          libdsk4-dev libdsk-utils libzip-dev zip mame-tools)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
build() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

case "$mode" in
  demo)
    build build
    exec bash scripts/demo.sh build
    ;;
  test)
    build build -DTINSTALL_WERROR=ON
    (cd build && ctest --output-on-failure -j "$jobs")
    build build-asan -DCMAKE_BUILD_TYPE=Debug -DTINSTALL_SANITIZE=ON -DTINSTALL_BENCH=OFF -DTINSTALL_QT=OFF
    (cd build-asan && LSAN_OPTIONS="suppressions=$PWD/../scripts/lsan.supp:print_suppressions=0" \
       ctest --output-on-failure -j "$jobs" -LE slow)
    CC=clang CXX=clang++ build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINSTALL_FUZZ=ON \
      -DTINSTALL_BENCH=OFF -DTINSTALL_QT=OFF -DBUILD_TESTING=OFF
    LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0" \
      bash scripts/fuzz.sh build-fuzz "${FUZZ_SECONDS:-150}"
    ;;
  *)
    echo "usage: $0 demo|test" >&2
    exit 2
    ;;
esac
