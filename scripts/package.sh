#!/usr/bin/env bash
# Builds every package into dist/, installing what it needs with apt-get (as
# root, on Debian 12):
#   dist/libtolvexN_VERSION-1_ARCH.deb, libtolvex-dev_..., tolvex-tools_...
#   dist/tolvex-VERSION-windows-x86.zip, dist/tolvex-VERSION-windows-x64.zip
# The version comes from VERSION. lintian runs on the .deb files; a tag that is
# neither clean nor overridden (packaging/debian/*.lintian-overrides, each
# explained in the README) fails the script.
#   TOLVEX_PACKAGE_BUILD_DIR  build folders (default build/package)
#   TOLVEX_PACKAGE_ONLY       "deb" or "windows": build only those
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TOLVEX_PACKAGE_BUILD_DIR:-$root/build/package}
dist=$root/dist
only=${TOLVEX_PACKAGE_ONLY:-}
jobs=$(nproc)
version=$(head -n 1 "$root/VERSION")
started=$(date +%s)
step() { printf '== %s (%ss)\n' "$*" "$(( $(date +%s) - started ))"; }

# ---- Tools -----------------------------------------------------------------
packages=(cmake ninja-build g++ dpkg-dev lintian file zip unzip pkgconf
          g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
          binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 llvm-19)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if (( ${#missing[@]} )); then
  step "installing ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=900 "${missing[@]}"
fi
# The panel goes into the programs package.
bash "$root/scripts/install-panel-deps.sh" >/dev/null

mkdir -p "$dist" "$build"

# ---- Debian packages -------------------------------------------------------
build_debs() {
  local dir=$build/deb
  step "Debian packages"
  rm -rf "$dir"
  # Debian's build flags (hardening, optimisation), as a package build uses them.
  (
    eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
    export CFLAGS="$CFLAGS $CPPFLAGS -fno-ident" CXXFLAGS="$CXXFLAGS $CPPFLAGS -fno-ident"
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DTOLVEX_BUILD_TESTS=OFF -DTOLVEX_BUILD_PANEL=ON -DTOLVEX_DEBIAN_PACKAGE=ON \
      -DCMAKE_STRIP="$root/packaging/debian/strip" >"$build/deb-configure.log" \
      || { cat "$build/deb-configure.log"; exit 1; }
  )
  cmake --build "$dir" -j "$jobs" >"$build/deb-build.log" || { cat "$build/deb-build.log"; exit 1; }
  (cd "$dir" && cpack -G DEB >"$build/deb-cpack.log") || { cat "$build/deb-cpack.log"; exit 1; }
  rm -f "$dist"/*.deb
  cp "$dir"/*.deb "$dist"/
  ls -1 "$dist"/*.deb

  step "lintian"
  local out=$build/lintian.out
  # Errors and warnings that are not overridden fail; info tags and the
  # overridden ones (O:) are shown.
  lintian --display-info --show-overrides "$dist"/*.deb >"$out" 2>&1 || true
  cat "$out"
  if grep -E '^[EW]: ' "$out" >/dev/null; then
    echo "lintian: tags above are neither fixed nor overridden"
    return 1
  fi
  echo "lintian: no tags besides the overridden ones"
}

# ---- Windows zips ----------------------------------------------------------
build_zip() {  # build_zip i686|x86_64
  local arch=$1 name dir stage
  if [[ $arch == i686 ]]; then name=tolvex-$version-windows-x86; else name=tolvex-$version-windows-x64; fi
  dir=$build/windows-$arch
  stage=$build/stage/$name
  step "Windows zip: $name"
  rm -rf "$dir" "$stage"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-$arch.cmake" -DTOLVEX_BUILD_TESTS=OFF \
    >"$build/windows-$arch-configure.log" || { cat "$build/windows-$arch-configure.log"; exit 1; }
  cmake --build "$dir" -j "$jobs" >"$build/windows-$arch-build.log" || { cat "$build/windows-$arch-build.log"; exit 1; }
  # Every component: whatever the Windows build installs goes into the zip.
  cmake --install "$dir" --prefix "$stage" --strip >"$build/windows-$arch-install.log"
  [[ -f $stage/lib/Tolvex.lib ]] || { echo "no Tolvex.lib (llvm-dlltool missing?)"; exit 1; }
  rm -f "$dist/$name.zip"
  (cd "$build/stage" && zip -q -r -X "$dist/$name.zip" "$name")
  unzip -l "$dist/$name.zip" | sed -n '4,$p' | awk 'NF == 4 { print "  " $4 }'
}

[[ $only == windows ]] || build_debs
if [[ $only != deb ]]; then
  build_zip i686
  build_zip x86_64
fi
step "done: packages in $dist"
