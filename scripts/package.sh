#!/usr/bin/env bash
# Builds every package into dist/, installing what it needs with apt-get (as
# root, on Debian 12):
#   dist/libtolvexN_VERSION-1_ARCH.deb, libtolvex-dev_..., tolvex-tools_...
#   dist/tolvex-VERSION-windows-x86.zip, dist/tolvex-VERSION-windows-x64.zip
#   dist/Tolvex-VERSION-setup.exe (one Windows setup of the zips' files, NSIS)
#   dist/Tolvex.NUMERIC.nupkg (the .NET package, NUMERIC as 3.97.15.2)
# The version comes from VERSION. lintian runs on the .deb files; a tag that is
# neither clean nor overridden (packaging/debian/*.lintian-overrides, each
# explained in docs/packaging.md) fails the script.
#   TOLVEX_PACKAGE_BUILD_DIR  build folders (default build/package)
#   TOLVEX_PACKAGE_ONLY       "deb", "windows" (the zips and the setup) or "nuget":
#                             build only those ("nuget" also makes the Windows zips,
#                             whose DLLs it carries)
set -euo pipefail
# shellcheck source=lib/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
root=$tolvex_root
build=${TOLVEX_PACKAGE_BUILD_DIR:-$root/build/package}
dist=$root/dist
only=${TOLVEX_PACKAGE_ONLY:-}
jobs=$(nproc)
version=$(head -n 1 "$root/VERSION")

# The panel goes into the programs package.
need_panel_packages
need_windows_packages
need_packaging_packages
need_packages python3
need_dotnet_packages
mkdir -p "$dist" "$build"

# ---- Debian packages -------------------------------------------------------
build_debs() {
  local dir=$build/deb
  step "Debian packages (preset deb)"
  rm -rf "$dir"
  # Debian's build flags (hardening, optimisation), as a package build uses them.
  (
    eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
    export CFLAGS="$CFLAGS $CPPFLAGS -fno-ident" CXXFLAGS="$CXXFLAGS $CPPFLAGS -fno-ident"
    cd "$root" && cmake --preset deb -B "$dir" >"$build/deb-configure.log"
  ) || { cat "$build/deb-configure.log"; exit 1; }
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
  grep -v '^running with root privileges' "$out" || true
  if grep -E '^[EW]: ' "$out" >/dev/null; then
    echo "lintian: tags above are neither fixed nor overridden"
    return 1
  fi
  echo "lintian: no errors or warnings besides the overridden ones"
}

# ---- Windows zips ----------------------------------------------------------
build_zip() {  # build_zip i686|x86_64
  local arch=$1 name dir stage
  if [[ $arch == i686 ]]; then name=tolvex-$version-windows-x86; else name=tolvex-$version-windows-x64; fi
  dir=$build/windows-$arch
  stage=$build/stage/$name
  step "Windows zip: $name"
  rm -rf "$dir" "$stage"
  # The Windows build of the tests (preset windows-ARCH), without the tests.
  (cd "$root" && cmake --preset "windows-$arch" -B "$dir" -DTOLVEX_BUILD_TESTS=OFF) \
    >"$build/windows-$arch-configure.log" || { cat "$build/windows-$arch-configure.log"; exit 1; }
  cmake --build "$dir" -j "$jobs" >"$build/windows-$arch-build.log" || { cat "$build/windows-$arch-build.log"; exit 1; }
  # Every component: whatever the Windows build installs goes into the zip.
  cmake --install "$dir" --prefix "$stage" --strip >"$build/windows-$arch-install.log"
  [[ -f $stage/lib/Tolvex.lib ]] || { echo "no Tolvex.lib (llvm-dlltool missing?)"; exit 1; }
  rm -f "$dist/$name.zip"
  (cd "$build/stage" && zip -q -r -X "$dist/$name.zip" "$name")
  unzip -l "$dist/$name.zip" | sed -n '4,$p' | awk 'NF == 4 { print "  " $4 }'
}

# ---- Windows setup ------------------------------------------------------------
# One setup for 32- and 64-bit Windows from the files of the two zips
# (packaging/windows/setup, docs/windows-setup.md).
build_setup() {
  step "Windows setup"
  rm -f "$dist"/Tolvex-*-setup.exe
  bash "$root/packaging/windows/setup/build-setup.sh" "$build/stage/tolvex-$version-windows-x86" \
    "$build/stage/tolvex-$version-windows-x64" "$build/setup" >"$build/setup.log" 2>&1 \
    || { cat "$build/setup.log"; exit 1; }
  cp "$build/setup/Tolvex-$version-setup.exe" "$dist/"
  ls -l "$dist/Tolvex-$version-setup.exe"
}

# ---- NuGet package -----------------------------------------------------------
# Tolvex.Net.dll and libTolvex.so.3 of the Release build of the .deb files,
# the DLLs of the Windows zips; the layout NuGet expects (dotnet/README.md).
# A zip written by dotnet/packaging/make-nupkg.py: Debian's `nuget pack` (2.8)
# does not know the nuspec's <license> element.
build_nupkg() {
  local dir=$build/deb numeric so
  step "NuGet package"
  if [[ ! -f $dir/CMakeCache.txt ]]; then
    (cd "$root" && cmake --preset deb -B "$dir" >"$build/nuget-configure.log") || { cat "$build/nuget-configure.log"; exit 1; }
  fi
  cmake --build "$dir" -j "$jobs" --target Tolvex tolvex_dotnet >"$build/nuget-build.log" || { cat "$build/nuget-build.log"; exit 1; }
  numeric=$(version_number "$version")
  so=$build/nuget/libTolvex.so.$major
  mkdir -p "$build/nuget"
  cp -L "$dir/library/libTolvex.so.$major" "$so"
  strip --strip-unneeded "$so"
  rm -f "$dist"/Tolvex.*.nupkg
  python3 "$root/dotnet/packaging/make-nupkg.py" --nuspec "$root/dotnet/packaging/Tolvex.nuspec.in" \
    --version "$numeric" --version-text "$version" --out "$dist/Tolvex.$numeric.nupkg" \
    "lib/net462/Tolvex.Net.dll=$dir/dotnet/Tolvex.Net.dll" "lib/net462/Tolvex.Net.xml=$dir/dotnet/Tolvex.Net.xml" \
    "runtimes/win-x86/native/Tolvex.dll=$build/stage/tolvex-$version-windows-x86/bin/Tolvex.dll" \
    "runtimes/win-x64/native/Tolvex.dll=$build/stage/tolvex-$version-windows-x64/bin/Tolvex.dll" \
    "runtimes/linux-x64/native/libTolvex.so.$major=$so" \
    "build/Tolvex.targets=$root/dotnet/packaging/Tolvex.targets"
  unzip -l "$dist/Tolvex.$numeric.nupkg" | sed -n '4,$p' | awk 'NF == 4 { print "  " $4 }'
}

major=${version%%.*}
[[ $only == windows || $only == nuget ]] || build_debs
if [[ $only != deb ]]; then
  # The NuGet package takes the DLLs of the zips.
  build_zip i686
  build_zip x86_64
fi
[[ -n $only && $only != windows ]] || build_setup
[[ $only == deb || $only == windows ]] || build_nupkg
step "done: packages in $dist"
ls -l "$dist"
