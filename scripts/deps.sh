#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those missing; quiet when all are there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config python3
  libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0 xvfb xauth
  libopenal-dev libsndfile1-dev libcurl4-openssl-dev libpcre2-dev libcpp-httplib-dev
  libexpat1-dev zlib1g-dev libjpeg62-turbo-dev libpng-dev libfreetype-dev fonts-dejavu-core
  libepoxy-dev libstb-dev libtinygltf-dev
  libgtest-dev libgmock-dev libbenchmark-dev lua5.4 liblua5.4-dev luajit liblz4-dev libpixman-1-dev
  libtheora-dev libvorbis-dev libogg-dev libcereal-dev
  clang libclang-rt-14-dev lld
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "deps: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
