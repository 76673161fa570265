# Shared by scripts/run and scripts/test: installs what is missing, then builds.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${KEYVANE_BUILD_DIR:-$ROOT/build}"

PACKAGES=(
  cmake ninja-build g++ ccache pkg-config
  qt6-base-dev libqt6sql6-sqlite qt6-image-formats-plugins qt6-svg-dev
  qt6-websockets-dev qt6-webengine-dev qt6-multimedia-dev qt6-5compat-dev qt6-networkauth-dev
  qtkeychain-qt6-dev libquazip1-qt6-dev libssl-dev libxtst-dev libgl-dev
  xvfb xauth fonts-dejavu-core fonts-quicksand fonts-comfortaa fonts-open-sans fonts-wqy-microhei
  openssl nodejs node-ws pulseaudio libpulse-dev ffmpeg xdg-utils
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  dbus-daemon openbox
)

install_missing_packages() {
  # One query for every package; names it does not know count as missing.
  local -A installed=()
  local name status
  while IFS=$'\t' read -r name status; do
    if [ "$status" = "install ok installed" ]; then installed["$name"]=1; fi
  done < <(dpkg-query -W -f='${Package}\t${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)

  local missing=()
  for name in "${PACKAGES[@]}"; do
    if [ -z "${installed[$name]:-}" ]; then missing+=("$name"); fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# build [extra cmake arguments...]
# Configures "$BUILD_DIR" (with the extra arguments) only when it holds no
# build yet; later builds re-run cmake by themselves when a CMakeLists.txt
# changes. Then builds the targets in BUILD_TARGETS (every target when empty).
BUILD_TARGETS=()
build() {
  if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
      launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
  fi
  local targets=()
  if [ ${#BUILD_TARGETS[@]} -gt 0 ]; then targets=(--target "${BUILD_TARGETS[@]}"); fi
  cmake --build "$BUILD_DIR" --parallel "$(nproc)" "${targets[@]}"
}
