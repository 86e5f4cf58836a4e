#!/usr/bin/env bash
# Checks the NuGet package that scripts/package.sh put into dist/, as a user
# meets it:
#   - the zip holds exactly the package's files (lib/net462 assembly and XML
#     documentation, the three native libraries, build/Tolvex.targets) and
#     NuGet's own parts; the nuspec's id, version, licence, no dependencies
#   - NuGet's own reader (Debian's nuget) installs it from dist/ as a folder feed
#   - each native file is of its runtime (PE i386, PE x86-64, ELF x86-64), and
#     each DLL exports exactly the names of Tolvex.def
#   - build/Tolvex.targets, in a .NET Framework project built with xbuild for
#     x86, x64, AnyCPU with "Prefer 32-bit" and AnyCPU without it, puts the
#     right Tolvex.dll into the output
#   - the C# examples, built against the packaged assembly and laid out as
#     NuGet lays out a program (runtimes/linux-x64/native), query the
#     simulator of the tolvex-tools package inside a network namespace of
#     scripts/netns-run.sh (root; skipped otherwise, and said so)
# Exit status non-zero when any check fails; the last line sums up.
#   check-nuget-package.sh [DIST]   (default dist/)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
dist=${1:-$root/dist}
version=$(head -n 1 "$root/VERSION")
major=${version%%.*}
numeric=$(awk -F. '{ printf "%d.%d.%d.%d", $1, $2, index("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", $3) - 1, $4 }' <<<"$version")
build=${TOLVEX_PACKAGE_BUILD_DIR:-$root/build/package}
work=$build/check-nuget
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
passed=0
failed=0
skipped=0
ok() { passed=$(( passed + 1 )); echo "ok: $*"; }
fail() { failed=$(( failed + 1 )); echo "FAILED: $*"; }

. "$root/scripts/lib/common.sh"
need_dotnet_packages
need_packages python3 unzip binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 file

nupkg=$dist/Tolvex.$numeric.nupkg
[[ -f $nupkg ]] || { echo "no $nupkg (run scripts/package.sh)"; exit 1; }

# ---- contents and nuspec ---------------------------------------------------------
expected="Tolvex.nuspec
[Content_Types].xml
_rels/.rels
build/Tolvex.targets
lib/net462/Tolvex.Net.dll
lib/net462/Tolvex.Net.xml
package/services/metadata/core-properties/*.psmdcp
runtimes/linux-x64/native/libTolvex.so.$major
runtimes/win-x64/native/Tolvex.dll
runtimes/win-x86/native/Tolvex.dll"
listed=$(unzip -Z1 "$nupkg" | sed 's|package/services/metadata/core-properties/[^/]*\.psmdcp$|package/services/metadata/core-properties/*.psmdcp|' | LC_ALL=C sort)
if [[ $listed == "$(LC_ALL=C sort <<<"$expected")" ]]; then
  ok "$(basename "$nupkg"): $(wc -l <<<"$listed") entries, exactly the package's files"
else
  fail "$(basename "$nupkg") entries: $(diff <(LC_ALL=C sort <<<"$expected") <(echo "$listed") | tr '\n' ' ')"
fi
if nuspec=$(python3 - "$nupkg" "$numeric" <<'EOF'
import sys, zipfile, xml.etree.ElementTree as ET
path, version = sys.argv[1], sys.argv[2]
ns = {"n": "http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd"}
meta = ET.fromstring(zipfile.ZipFile(path).read("Tolvex.nuspec")).find("n:metadata", ns)
def text(tag):
    node = meta.find("n:" + tag, ns)
    return None if node is None else node.text
license = meta.find("n:license", ns)
problems = []
if text("id") != "Tolvex": problems.append(f"id {text('id')!r}")
if text("version") != version: problems.append(f"version {text('version')!r}")
if license is None or license.get("type") != "expression" or license.text != "MIT":
    problems.append("licence is not the expression MIT")
if meta.findall(".//n:dependency", ns): problems.append("it has dependencies")
print("; ".join(problems) or f"id Tolvex, version {version}, licence MIT, no dependencies")
sys.exit(1 if problems else 0)
EOF
); then ok "nuspec: $nuspec"; else fail "nuspec: $nuspec"; fi

# ---- NuGet's own reader: install from dist/ as a folder feed ---------------------------
feed=$work/installed
if timeout 120 nuget install Tolvex -Version "$numeric" -Source "$dist" -OutputDirectory "$feed" -NoCache -NonInteractive \
     >"$work/nuget.log" 2>&1 && grep -q "Successfully installed 'Tolvex $numeric'" "$work/nuget.log"; then
  ok "nuget install Tolvex $numeric from the folder feed $dist"
else
  fail "nuget install from $dist"; cat "$work/nuget.log"
fi
pkg=$feed/Tolvex.$numeric

# ---- native files ----------------------------------------------------------------------
check_native() {  # FILE PATTERN-OF-file(1)
  local kind
  kind=$(file -b "$pkg/$1" 2>/dev/null || true)
  # shellcheck disable=SC2053  # $2 is a pattern
  if [[ $kind == $2 ]]; then ok "$1: $kind"; else fail "$1 is '$kind', not $2"; fi
}
check_native runtimes/win-x86/native/Tolvex.dll "PE32 executable (DLL)*Intel 80386*"
check_native runtimes/win-x64/native/Tolvex.dll "PE32+ executable (DLL)*x86-64*"
check_native "runtimes/linux-x64/native/libTolvex.so.$major" "ELF 64-bit LSB shared object, x86-64*"
def_names=$(awk '/^EXPORTS/ { inside = 1; next } inside && NF { sub(/;.*/, ""); if (NF) print $1 }' "$root/library/Tolvex.def" | LC_ALL=C sort)
for arch in x86 x64; do
  if [[ $arch == x86 ]]; then objdump=i686-w64-mingw32-objdump; else objdump=x86_64-w64-mingw32-objdump; fi
  dll_names=$("$objdump" -p "$pkg/runtimes/win-$arch/native/Tolvex.dll" 2>/dev/null \
    | awk '/\[Ordinal\/Name Pointer\] Table/ { inside = 1; next } inside && /^[ \t]*\[/ { print $NF; next } inside { inside = 0 }' | LC_ALL=C sort)
  if [[ -n $dll_names && $dll_names == "$def_names" ]]; then
    ok "win-$arch Tolvex.dll exports exactly the $(wc -l <<<"$def_names") names of Tolvex.def"
  else
    fail "win-$arch Tolvex.dll exports and Tolvex.def differ: $(diff <(echo "$def_names") <(echo "$dll_names") | tr '\n' ' ')"
  fi
done

# ---- build/Tolvex.targets in a .NET Framework project (xbuild) ---------------------------
project=$work/framework-project
mkdir -p "$project"
cat >"$project/App.csproj" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<Project ToolsVersion="14.0" DefaultTargets="Build" xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
  <PropertyGroup>
    <OutputType>Exe</OutputType>
    <TargetFrameworkVersion>v4.6.2</TargetFrameworkVersion>
    <AssemblyName>App</AssemblyName>
    <OutputPath>bin/\$(Case)/</OutputPath>
  </PropertyGroup>
  <ItemGroup>
    <Reference Include="System" />
    <Reference Include="Tolvex.Net"><HintPath>$pkg/lib/net462/Tolvex.Net.dll</HintPath></Reference>
    <Compile Include="App.cs" />
  </ItemGroup>
  <Import Project="\$(MSBuildToolsPath)/Microsoft.CSharp.targets" />
  <Import Project="$pkg/build/Tolvex.targets" />
</Project>
EOF
echo 'class App { static void Main() { System.Console.WriteLine(typeof(Tolvex.Board).Assembly.GetName().Version); } }' >"$project/App.cs"
same() { cmp -s "$1" "$2"; }
# sdk-rid: as an SDK-style project whose RuntimeIdentifier the SDK chose (the
# SDK's own copy beside the program is not made by xbuild); own-rid: a
# RuntimeIdentifier of the project's own, where NuGet's runtimes/ serves.
for case in x86:Platform=x86 x64:Platform=x64 prefer32:Platform=AnyCPU,Prefer32Bit=true anycpu:Platform=AnyCPU,Prefer32Bit=false \
            sdk-rid:Platform=AnyCPU,RuntimeIdentifier=win7-x86,_UsingDefaultRuntimeIdentifier=true \
            own-rid:Platform=AnyCPU,RuntimeIdentifier=win-x64; do
  name=${case%%:*}
  properties=${case#*:}
  out=$project/bin/$name
  if ! (cd "$project" && xbuild /nologo /verbosity:minimal "/p:Case=$name" "/p:${properties//,/;}" App.csproj) >"$work/xbuild-$name.log" 2>&1; then
    fail "xbuild of a .NET Framework project ($properties)"; cat "$work/xbuild-$name.log"; continue
  fi
  case $name in
    x86|prefer32) good=0; same "$out/Tolvex.dll" "$pkg/runtimes/win-x86/native/Tolvex.dll" && good=1 ;;
    x64) good=0; same "$out/Tolvex.dll" "$pkg/runtimes/win-x64/native/Tolvex.dll" && good=1 ;;
    own-rid) good=0; [[ -z $(find "$out" -name Tolvex.dll) ]] && good=1 ;;
    anycpu|sdk-rid)
      good=0
      [[ ! -e $out/Tolvex.dll ]] && same "$out/runtimes/win-x86/native/Tolvex.dll" "$pkg/runtimes/win-x86/native/Tolvex.dll" \
        && same "$out/runtimes/win-x64/native/Tolvex.dll" "$pkg/runtimes/win-x64/native/Tolvex.dll" && good=1 ;;
  esac
  files=$(cd "$out" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
  if (( good )); then ok "build/Tolvex.targets, $properties: $files"; else fail "build/Tolvex.targets, $properties: $files"; fi
  rm -rf "$project/obj"
done

# ---- the examples against the packaged assembly, run against the simulator --------------------
app=$work/examples
mkdir -p "$app/runtimes/linux-x64/native"
cp "$pkg/lib/net462/Tolvex.Net.dll" "$app/"
cp "$pkg/runtimes/linux-x64/native/libTolvex.so.$major" "$app/runtimes/linux-x64/native/"
refs=/usr/lib/mono/4.6.2-api
if mcs -nologo -noconfig -nostdlib -r:$refs/mscorlib.dll -r:$refs/System.dll -r:$refs/System.Core.dll \
     -r:"$app/Tolvex.Net.dll" -target:exe -out:"$app/TolvexExamples.exe" "$root"/dotnet/examples/csharp/*.cs >"$work/mcs.log" 2>&1; then
  ok "the C# examples build against the packaged Tolvex.Net.dll"
else
  fail "the C# examples against the packaged Tolvex.Net.dll"; cat "$work/mcs.log"
fi
sim_deb=$(find "$dist" -maxdepth 1 -name 'tolvex-tools_*.deb' 2>/dev/null | sort | head -n 1 || true)
if [[ -n $sim_deb ]]; then
  dpkg-deb -x "$sim_deb" "$work/tools"
  sim=$work/tools/usr/bin/tolvex-sim
else
  sim=$root/build/package/deb/sim/tolvex-sim
fi
cat >"$work/run-example.sh" <<'EOF'
#!/usr/bin/env bash
# Inside the namespace: a simulator on 127.0.0.1, the example query once.
set -uo pipefail
work=$1 sim=$2 root=$3
. "$root/scripts/lib/simulator.sh"
trap stop_simulators EXIT
start_simulator "$work/sim.out" '^board ' "$sim" --address 127.0.0.1 --board-port 0 --idn "TOLVEX,NUGET-CHECK" --quiet ||
  exit 1
port=$(awk '$1 == "board" { print $3 }' "$work/sim.out")
env -u TOLVEX_LIBRARY -u LD_LIBRARY_PATH timeout 60 mono "$work/examples/TolvexExamples.exe" query 127.0.0.1 --port "$port" "*IDN?"
EOF
rc=0
bash "$root/scripts/netns-run.sh" --networks 1 --sim "$sim" -- bash "$work/run-example.sh" "$work" "$sim" "$root" >"$work/example.out" 2>&1 || rc=$?
if (( rc == 77 )); then
  skipped=$(( skipped + 1 ))
  echo "skipped: running the example: $(grep -m1 skipped "$work/example.out")"
elif (( rc == 0 )) && [[ $(tail -n 1 "$work/example.out") == "*IDN? -> TOLVEX,NUGET-CHECK" ]]; then
  ok "the example, laid out as NuGet does, found runtimes/linux-x64/native/libTolvex.so.$major and queried the simulator"
else
  fail "the example against the simulator (exit $rc): $(cat "$work/example.out")"
fi

echo "nuget package: $passed passed, $failed failed, $skipped skipped"
(( failed == 0 ))
