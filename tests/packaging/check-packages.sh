#!/usr/bin/env bash
# Checks the packages that scripts/package.sh put into dist/, as a user meets
# them:
#   - every .deb holds exactly what docs/packaging.md lists for it (dpkg-deb -c);
#     the runtime package's symbols file names exactly the library's exports
#   - the zips hold the DLL, both import libraries, Tolvex.def and the
#     headers; the export check runs on each Tolvex.dll; its version resource
#     carries FileVersion and ProductName
#   - a consumer project outside the tree is built against a `cmake --install`
#     prefix (find_package and pkg-config) and against the unpacked .deb files
#   - MinGW consumers link against libTolvex.dll.a and through the zip's CMake
#     package, MSVC-style ones (clang, lld-link, no MinGW) against Tolvex.lib,
#     32 and 64 bit; the zips' programs import no runtime DLL of the compiler
#   - all consumers then run a query against the simulator of the
#     tolvex-tools package (Windows ones under Wine), inside network
#     namespaces of their own (root; skipped otherwise, and said so)
#   - the Windows setup under Wine, 64-bit in English and 32-bit in Japanese
#     (the CTest project tests/packaging/windows_setup; root, or skipped)
# Exit status non-zero when any check fails; the last line sums up.
#   check-packages.sh [DIST]   (default dist/)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
here=$root/tests/packaging
dist=${1:-$root/dist}
version=$(head -n 1 "$root/VERSION")
major=${version%%.*}
build=${TOLVEX_PACKAGE_BUILD_DIR:-$root/build/package}
work=$build/check
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
passed=0
failed=0
skipped=0

ok() { passed=$(( passed + 1 )); echo "ok: $*"; }
fail() { failed=$(( failed + 1 )); echo "FAILED: $*"; }

# shellcheck source=../../scripts/lib/common.sh
. "$root/scripts/lib/common.sh"
need_windows_packages
need_packages pkgconf unzip clang lld-19 llvm-19 dpkg-dev nsis
lld_link=/usr/lib/llvm-19/bin/lld-link
llvm_dlltool=/usr/lib/llvm-19/bin/llvm-dlltool

debs=("$dist"/*.deb)
runtime_deb=$(ls "$dist"/libtolvex"$major"_*.deb)
[[ -f $runtime_deb ]] || { echo "no libtolvex$major .deb in $dist (run scripts/package.sh)"; exit 1; }

# ---- Debian packages: contents ---------------------------------------------
# docs/packaging.md lists each package's files after a line
# "<!-- dpkg-deb -c NAME -->", in the code block that follows, one path (shell
# pattern) a line.
readme_list() {  # readme_list PACKAGE
  awk -v marker="<!-- dpkg-deb -c $1 -->" '
    $0 == marker { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print $1 }' "$root/docs/packaging.md"
}
for deb in "${debs[@]}"; do
  name=$(dpkg-deb -f "$deb" Package)
  mapfile -t patterns < <(readme_list "$name")
  if (( ${#patterns[@]} == 0 )); then fail "docs/packaging.md lists nothing for $name"; continue; fi
  mapfile -t files < <(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' | grep -v '/$')
  bad=0
  for f in "${files[@]}"; do
    hit=0
    for p in "${patterns[@]}"; do
      # shellcheck disable=SC2053  # the list's entries are patterns
      [[ $f == $p ]] && { hit=1; break; }
    done
    (( hit )) || { echo "  $name holds $f, which docs/packaging.md does not list"; bad=1; }
  done
  for p in "${patterns[@]}"; do
    hit=0
    for f in "${files[@]}"; do
      # shellcheck disable=SC2053
      [[ $f == $p ]] && { hit=1; break; }
    done
    (( hit )) || { echo "  docs/packaging.md lists $p, which $name does not hold"; bad=1; }
  done
  if (( bad )); then fail "dpkg-deb -c $name against docs/packaging.md"; else ok "dpkg-deb -c $name: ${#files[@]} files, as docs/packaging.md lists"; fi
done

debroot=$work/debroot
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$debroot"; done
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=$debroot/usr/lib/$multiarch

mkdir -p "$work/control"
dpkg-deb -e "$runtime_deb" "$work/control"
exports=$(nm -D --defined-only "$libdir/libTolvex.so.$major" | awk '$2 == "T" { print $3 }' | sort)
symbols=$(awk '/^ / { sub(/@Base$/, "", $1); print $1 }' "$work/control/symbols" | sort)
if [[ -n $exports && $exports == "$symbols" ]]; then
  ok "symbols file of libtolvex$major: the library's $(wc -l <<<"$exports") exports"
else
  fail "symbols file and exports differ: $(diff <(echo "$exports") <(echo "$symbols") | tr '\n' ' ')"
fi
soname=$(readelf -d "$libdir/libTolvex.so.$major" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
if [[ $soname == "libTolvex.so.$major" ]]; then ok "SONAME $soname"; else fail "SONAME is '$soname'"; fi

# ---- Debian packages: manual pages and the bash completion ------------------
# Every program has its page; tolvex's shows every command of its help; the
# completion loads from where tolvex-tools puts it.
export LD_LIBRARY_PATH=$libdir
for program in "$debroot"/usr/bin/*; do
  name=$(basename "$program")
  page=$debroot/usr/share/man/man1/$name.1.gz
  if [[ -f $page ]] && [[ -n $(man -l "$page" 2>/dev/null) ]]; then
    ok "man $name: $(man -l "$page" 2>/dev/null | wc -l) lines"
  else
    fail "no manual page for /usr/bin/$name"
  fi
done
tolvex_manual=$(MANWIDTH=250 man -l "$debroot/usr/share/man/man1/tolvex.1.gz" 2>/dev/null || true)
absent=""
for command in $("$debroot/usr/bin/tolvex" --help | awk '/^Commands:/ { on = 1; next } on && /^[^ ]/ { exit } on && NF && !seen[$1]++ { print $1 }'); do
  grep -Eq "^ +tolvex $command( |$)" <<<"$tolvex_manual" || absent+=" $command"
done
if [[ -z $absent ]]; then ok "man tolvex shows every command of tolvex --help"; else fail "man tolvex lacks:$absent"; fi
if bash "$root/tests/tool/bash_completion_test.sh" "$debroot/usr/bin/tolvex" --datadir "$debroot/usr/share" >"$work/completion.out" 2>&1; then
  ok "bash completion of tolvex-tools: $(grep -c '^ok' "$work/completion.out") cases"
else
  fail "bash completion of tolvex-tools"; cat "$work/completion.out"
fi
unset LD_LIBRARY_PATH

# ---- Windows zips: contents, exports, version resource -----------------------
for arch in x86 x64; do
  zip=$dist/tolvex-$version-windows-$arch.zip
  dir=$work/zip-$arch
  if [[ ! -f $zip ]]; then fail "no $zip"; continue; fi
  unzip -q "$zip" -d "$dir"
  top=$dir/tolvex-$version-windows-$arch
  bad=0
  for f in bin/Tolvex.dll lib/libTolvex.dll.a lib/Tolvex.lib lib/Tolvex.def include/tolvex.h \
           include/tolvex_ext.h include/tolvex_codes.h README.txt LICENSE.txt lib/cmake/Tolvex/TolvexConfig.cmake \
           lib/pkgconfig/tolvex.pc share/doc/Tolvex/README.ja.md; do
    [[ -f $top/$f ]] || { echo "  $arch zip lacks $f"; bad=1; }
  done
  if (( bad )); then
    fail "$arch zip contents"
  else
    ok "$arch zip: $(find "$top" -type f | wc -l) files, the required ones there ($(cd "$top/bin" && printf '%s ' *))"
  fi
  if [[ $arch == x86 ]]; then triplet=i686-w64-mingw32; else triplet=x86_64-w64-mingw32; fi
  if cmake -DHEADER="$top/include/tolvex_ext.h" -DDEF="$top/lib/Tolvex.def" -DDLL="$top/bin/Tolvex.dll" \
       -DOBJDUMP="$triplet-objdump" -P "$root/tests/windows/check_exports.cmake" >"$work/exports-$arch.out" 2>&1; then
    ok "export check on the $arch zip's Tolvex.dll: $(tail -n 1 "$work/exports-$arch.out" | sed 's/^-- export check: //')"
  else
    fail "export check on the $arch zip's Tolvex.dll"; cat "$work/exports-$arch.out"
  fi
  # The programs beside the DLL run on a PC without the compiler's runtime DLLs.
  for exe in "$top"/bin/*.exe; do
    [[ -f $exe ]] || continue
    imports=$("$triplet-objdump" -p "$exe" | awk '/DLL Name:/ { print $3 }' | tr '\n' ' ')
    if grep -qiE 'libgcc|libstdc|libwinpthread' <<<"$imports"; then
      fail "$arch $(basename "$exe") needs a runtime DLL of the compiler: $imports"
    else
      ok "$arch $(basename "$exe") imports only $imports"
    fi
  done
  strings_out=$(strings -el "$top/bin/Tolvex.dll")
  if grep -qx "FileVersion" <<<"$strings_out" && grep -qx "$version" <<<"$strings_out" \
     && grep -qx "ProductName" <<<"$strings_out" && grep -qx "Tolvex" <<<"$strings_out"; then
    ok "$arch Tolvex.dll version resource: FileVersion $version, ProductName Tolvex"
  else
    fail "$arch Tolvex.dll version resource lacks FileVersion $version or ProductName Tolvex"
  fi
done

# ---- Consumers: build ----------------------------------------------------------
consumer_src=$work/consumer-src   # a copy outside the tree
cp -r "$here/consumer" "$consumer_src"
built=()   # NAME=COMMAND, run below against the simulator

build_cmake_consumer() {  # NAME PREFIX
  if cmake -S "$consumer_src" -B "$work/$1" -G Ninja -DCMAKE_PREFIX_PATH="$2" >"$work/$1.log" 2>&1 \
     && cmake --build "$work/$1" >>"$work/$1.log" 2>&1; then
    ok "$1: find_package(Tolvex) and build"
    built+=("$1=$work/$1/consumer")
  else
    fail "$1: find_package(Tolvex) and build"; cat "$work/$1.log"
  fi
}
build_pkgconfig_consumer() {  # NAME (PKG_CONFIG_* set by the caller)
  local flags
  # shellcheck disable=SC2086  # pkg-config's flags, split on purpose
  if flags=$(pkg-config --cflags --libs tolvex) \
     && cc "$consumer_src/consumer.c" $flags -o "$work/$1" >"$work/$1.log" 2>&1; then
    ok "$1: cc consumer.c $flags"
    built+=("$1=$work/$1")
  else
    fail "$1: pkg-config --cflags --libs tolvex and build"; cat "$work/$1.log" 2>/dev/null || true
  fi
}

# A plain build of the tree, installed with `cmake --install --prefix`.
prefix=$work/prefix
if cmake -S "$root" -B "$work/plain" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVEX_BUILD_TESTS=OFF \
     >"$work/plain.log" 2>&1 && cmake --build "$work/plain" >>"$work/plain.log" 2>&1 \
     && cmake --install "$work/plain" --prefix "$prefix" >>"$work/plain.log" 2>&1; then
  bad=0
  for f in include/tolvex.h include/tolvex_ext.h include/tolvex_codes.h "lib/libTolvex.so.$major" lib/libTolvex.so \
           lib/cmake/Tolvex/TolvexConfig.cmake lib/cmake/Tolvex/TolvexConfigVersion.cmake \
           lib/pkgconfig/tolvex.pc bin/tolvex-sim share/man/man1/tolvex.1.gz share/man/man1/tolvex-sim.1.gz \
           share/bash-completion/completions/tolvex share/doc/Tolvex/README.md share/doc/Tolvex/README.ja.md \
           share/doc/Tolvex/LICENSE share/doc/Tolvex/api.md; do
    [[ -e $prefix/$f ]] || { echo "  the prefix lacks $f"; bad=1; }
  done
  if (( bad )); then
    fail "cmake --install --prefix"
  else
    ok "cmake --install --prefix: library, headers, CMake package, tolvex.pc, programs, manual pages, completion, documentation"
  fi
else
  fail "plain build and cmake --install"; cat "$work/plain.log"
fi
prefix_libdir=$prefix/lib
build_cmake_consumer prefix-cmake "$prefix"
PKG_CONFIG_PATH=$prefix_libdir/pkgconfig PKG_CONFIG_LIBDIR=$prefix_libdir/pkgconfig build_pkgconfig_consumer prefix-pkgconfig
# The unpacked .deb files: the paths inside them are those of /usr.
build_cmake_consumer deb-cmake "$debroot/usr"
PKG_CONFIG_SYSROOT_DIR=$debroot PKG_CONFIG_LIBDIR=$libdir/pkgconfig build_pkgconfig_consumer deb-pkgconfig

# Windows: MinGW against libTolvex.dll.a; clang + lld-link against Tolvex.lib
# (lld-link enforces /SAFESEH for 32 bit by default, as MSVC projects do).
for arch in x86 x64; do
  top=$work/zip-$arch/tolvex-$version-windows-$arch
  [[ -d $top ]] || continue
  if [[ $arch == x86 ]]; then
    triplet=i686-w64-mingw32; msvc=i686-pc-windows-msvc; machine=i386; kill_at=-k
    kernel32="GetStdHandle@4 WriteFile@20 ExitProcess@4"
  else
    triplet=x86_64-w64-mingw32; msvc=x86_64-pc-windows-msvc; machine=i386:x86-64; kill_at=
    kernel32="GetStdHandle WriteFile ExitProcess"
  fi
  out=$work/win-$arch
  mkdir -p "$out"
  cp "$top/bin/Tolvex.dll" "$out/"
  # As a user links: -lTolvex finds lib/libTolvex.dll.a first. (With -static,
  # GNU ld would skip it for lib/Tolvex.lib.)
  if "$triplet-gcc-posix" -I"$top/include" "$consumer_src/consumer.c" -L"$top/lib" -lTolvex -Wl,--trace \
       -o "$out/mingw_consumer.exe" >"$out/mingw.log" 2>&1; then
    grep -q 'libTolvex\.dll\.a' "$out/mingw.log" || { fail "$arch MinGW link took no libTolvex.dll.a"; continue; }
    ok "$arch MinGW consumer linked against libTolvex.dll.a"
    built+=("wine-$arch-mingw=$out/mingw_consumer.exe")
  else
    fail "$arch MinGW consumer against libTolvex.dll.a"; cat "$out/mingw.log"
  fi
  # The zip's CMake package, from a MinGW cross build of the consumer project.
  if [[ $arch == x86 ]]; then toolchain=$root/cmake/mingw-w64-i686.cmake; else toolchain=$root/cmake/mingw-w64-x86_64.cmake; fi
  if cmake -S "$consumer_src" -B "$out/cmake" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
       -DCMAKE_PREFIX_PATH="$top" >"$out/cmake.log" 2>&1 && cmake --build "$out/cmake" >>"$out/cmake.log" 2>&1; then
    cp "$out/cmake/consumer.exe" "$out/cmake_consumer.exe"
    ok "$arch consumer built with find_package(Tolvex) from the zip (MinGW)"
    built+=("wine-$arch-cmake=$out/cmake_consumer.exe")
  else
    fail "$arch consumer with find_package(Tolvex) from the zip"; cat "$out/cmake.log"
  fi
  printf 'LIBRARY kernel32.dll\nEXPORTS\n%s\n' "${kernel32// /$'\n'}" >"$out/kernel32.def"
  if "$llvm_dlltool" -m "$machine" $kill_at -d "$out/kernel32.def" -l "$out/kernel32.lib" \
     && clang --target="$msvc" -ffreestanding -fno-builtin -O1 -I"$top/include" -c "$consumer_src/msvc_consumer.c" \
          -o "$out/msvc_consumer.obj" \
     && "$lld_link" -nologo -entry:Start -subsystem:console -nodefaultlib -out:"$out/msvc_consumer.exe" \
          "$out/msvc_consumer.obj" "$top/lib/Tolvex.lib" "$out/kernel32.lib" >"$out/msvc.log" 2>&1; then
    ok "$arch MSVC-style consumer (clang $msvc, lld-link) linked against Tolvex.lib"
    built+=("wine-$arch-msvc=$out/msvc_consumer.exe")
  else
    fail "$arch MSVC-style consumer against Tolvex.lib"; cat "$out/msvc.log" 2>/dev/null || true
  fi
done

# ---- Consumers: run against the simulator ----------------------------------------
# Inside the PC namespace of scripts/netns-run.sh (an adapter besides loopback,
# which the library needs to open; a loopback of its own for the simulator).
# The version's numbers as Tvx_GetVersion gives them: 3.97.F.02 is 3.97.15.2.
IFS=. read -r v_major v_minor v_revision v_build <<<"$version"
v_digits=0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ
v_before=${v_digits%%"$v_revision"*}
numbers="$v_major.$v_minor.${#v_before}.$((10#$v_build))"
expected="version=Tolvex.dll Rev. $version numbers=$numbers idn=TOLVEX,PACKAGE-CHECK inputs=165"
printf '%s\n' "${built[@]}" >"$work/consumers.txt"
: >"$work/run-status.txt"
rc=0
bash "$root/scripts/netns-run.sh" --networks 1 --sim "$debroot/usr/bin/tolvex-sim" -- \
  bash "$here/run_consumers.sh" "$work" "$debroot/usr/bin/tolvex-sim" "$libdir" "$prefix_libdir" \
  >"$work/netns.out" 2>&1 || rc=$?
if (( rc == 77 )); then
  skipped=$(( skipped + ${#built[@]} ))
  echo "skipped: running the consumers: $(grep -m1 skipped "$work/netns.out")"
elif (( rc != 0 )); then
  fail "running the consumers in a namespace"; cat "$work/netns.out"
else
  for entry in "${built[@]}"; do
    name=${entry%%=*}
    got=$(tr -d '\r' <"$work/run-$name.out" 2>/dev/null | tail -n 1)
    status=$(awk -v n="$name" '$1 == n { print $2 }' "$work/run-status.txt")
    if [[ $status == 0 && $got == "$expected" ]]; then
      ok "$name ran against the simulator: $got"
    else
      fail "$name (exit ${status:-none}): $(cat "$work/run-$name.out" 2>/dev/null)"
    fi
  done
fi

# ---- Windows setup under Wine ------------------------------------------------------
# The CTest project of tests/packaging/windows_setup (its README.md): a 64-bit
# prefix in English and a 32-bit one in Japanese at once, each in a namespace
# lab of its own, the setup of dist/ with the files of the zips above.
setup_exe=$dist/Tolvex-$version-setup.exe
setup_build=$work/windows-setup
check_setup() {
  # The manifest (a resource, outside the compressed data) asks for administrator rights.
  if grep -aq 'level="requireAdministrator"' "$setup_exe"; then
    ok "$(basename "$setup_exe"): its manifest asks for administrator rights"
  else
    fail "$(basename "$setup_exe"): no requireAdministrator in its manifest"
  fi
  if ! { cmake -S "$here/windows_setup" -B "$setup_build" -G Ninja -DTOLVEX_SETUP="$setup_exe" \
           -DTOLVEX_ZIP_X86="$work/zip-x86/tolvex-$version-windows-x86" \
           -DTOLVEX_ZIP_X64="$work/zip-x64/tolvex-$version-windows-x64" \
           -DTOLVEX_SIM="$debroot/usr/bin/tolvex-sim" && cmake --build "$setup_build"; } >"$work/windows-setup.log" 2>&1; then
    fail "building the tests of the Windows setup"; cat "$work/windows-setup.log"
    return
  fi
  local started kind result summary
  started=$(date +%s)
  ctest --test-dir "$setup_build" -j 2 -V >"$setup_build/ctest.log" 2>&1
  for kind in win64 win32; do
    result=$(grep -E "windows_setup\.$kind \.+" "$setup_build/ctest.log" | tail -n 1)
    summary=$(grep -ao "windows_setup\.$kind: [0-9]* passed.*" "$setup_build/ctest.log" | tail -n 1)
    if [[ $result == *Passed* ]]; then
      ok "Windows setup under Wine, $kind: $summary"
    elif [[ $result == *Skipped* || $result == *"Not Run"* ]]; then
      skipped=$(( skipped + 1 ))
      echo "skipped: Windows setup under Wine, $kind: $(grep -am1 skipped "$setup_build/ctest.log")"
    else
      fail "Windows setup under Wine, $kind: ${summary:-$result}"
      grep -aE "^[0-9]+: (FAILED|skipped)" "$setup_build/ctest.log" | sed "s/^/  /"
    fi
  done
  echo "Windows setup tests: $(( $(date +%s) - started )) s (ctest -j 2; log in $setup_build/ctest.log)"
}
if [[ -f $setup_exe ]]; then check_setup; else fail "no $setup_exe"; fi

echo "packages: $passed passed, $failed failed, $skipped skipped"
(( failed == 0 ))
