#!/usr/bin/env bash
# What the phone pays: instructions per pixel of the camera library's
# per-pixel operations on 32-bit ARM and on 64-bit ARM, counted exactly under
# qemu-user (qemu-arm, qemu-aarch64) over the armhf and arm64 builds (run
# `bash scripts/cross.sh build` first). One table per architecture, the
# arm64 keys prefixed (arm64:blur).
#   scripts/arm-cost.sh                  prints the tables
#   scripts/arm-cost.sh --arch arm64     one architecture (armhf or arm64; prints only)
#   scripts/arm-cost.sh --record         also writes it to bench/arm-cost.md and the README
#   scripts/arm-cost.sh --check          fails when one of our operations grew by more
#                                        than 2% over bench/arm-cost.md (CI runs this)
#   scripts/arm-cost.sh --only a,b,...   a subset of the operations (prints only; arm64:a or a)
#   scripts/arm-cost.sh --sizes 320x240,640x480   other picture sizes (prints only)
#   scripts/arm-cost.sh --singlestep     one instruction per block (qemu -singlestep):
#                                        ten times slower, the same counts (prints only)
#   scripts/arm-cost.sh --free-frames    CodeReader_Preview's instructions per read on
#                                        every code-free picture of the code set at 1080p,
#                                        armhf: the median and the largest (prints only)
#   scripts/arm-cost.sh --free-frames --jobs N   in N processes under qemu (default: nproc)
#
# Per frame: instructions of one CodeReader::ReadLuma call, effort
# CodeReader_Preview, on a 1920 x 1080 grey frame, in millions (a first read
# of the same frame warms the reader up; the second is counted), with a
# target per row; and one zbar_scan_image alone (every symbology on, no
# warm-up) on the same frames, for reference. The frames are written on the build host
# (tools/armcost/frames.cc, build/release) into build/arm-cost-frames, so
# both architectures read the same bytes: preview-empty is the code set's
# free-texture-07 (seed 24) cut to 16:9 and scaled, the others a seeded scene
# with one code drawn in, softened, with noise.
#
# How: tools/armcost/armcost runs one operation on a seeded scene between two
# marker calls, one process per picture size; qemu logs every translation
# block and every block run (-d in_asm,exec,nochain), piped (never written to
# disk) into tools/armcost/tracecount, which counts the instructions between
# the markers, by library and by kind. Instructions per pixel are
# (count at 1280 x 960 - count at 640 x 480) / (difference in pixels), which
# cancels fixed costs; TurboJPEG's rows, a hundred times costlier, are counted
# at 640 x 480 and 320 x 240 to keep the run short. A block's instructions all
# run when it does (it ends at the first branch), so counting blocks gives the
# single-step count (--singlestep shows it). The dynamic loader's range is
# left out of the log (-dfilter): it only binds symbols, once, and would make
# the log a hundred times longer.
#
# Guarded: the instructions outside glibc and TurboJPEG of each of our
# operations. TurboJPEG, glibc and the floors are reported only. The counts
# depend on the compiler and on Debian's libraries (libyuv does the scaling):
# after an update of the cross compiler or of those packages, --record
# records the new figures on purpose, in the same commit as the update.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

mode=print
only=""
sizes=""
singlestep=""
arches="armhf arm64"
free_frames=""
jobs=$(nproc)
while [ $# -gt 0 ]; do
  case "$1" in
    --record) mode=record ;;
    --check) mode=check ;;
    --only) only="$2"; shift ;;
    --sizes) sizes="$2"; shift ;;
    --singlestep) singlestep=1 ;;
    --free-frames) free_frames=1 ;;
    --jobs) jobs="$2"; shift ;;
    --arch)
      case "$2" in armhf | arm64) arches=$2 ;; *) echo "arm-cost: --arch takes armhf or arm64" >&2; exit 2 ;; esac
      shift ;;
    -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    *) echo "arm-cost: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
if { [ -n "$only" ] || [ -n "$sizes" ] || [ -n "$singlestep" ] || [ -n "$free_frames" ] || [ "$arches" != "armhf arm64" ]; } &&
  [ "$mode" != print ]; then
  echo "arm-cost: --only, --sizes, --arch, --singlestep and --free-frames print only (--record and --check need the recorded runs)" >&2
  exit 2
fi

case "$jobs" in '' | *[!0-9]* | 0) echo "arm-cost: --jobs takes a positive number" >&2; exit 2 ;; esac

record=bench/arm-cost.md
# Picture sizes, smaller then larger: most rows, and TurboJPEG's rows.
big="640x480 1280x960"
small="320x240 640x480"
if [ -n "$sizes" ]; then
  if ! [[ "$sizes" =~ ^[0-9]+x[0-9]+,[0-9]+x[0-9]+$ ]]; then
    echo "arm-cost: --sizes takes WxH,WxH" >&2
    exit 2
  fi
  big=${sizes/,/ }
  small=$big
fi
limit_pct=2
# The code-free picture of the preview-empty rows (a textured one of the set).
empty_picture=free-texture-07
frames=build/arm-cost-frames
[ -n "$free_frames" ] && arches=armhf

for arch in $arches; do
  if [ ! -f "build/$arch/build.ninja" ]; then
    echo "arm-cost: no $arch build in build/$arch: run bash scripts/cross.sh build first" >&2
    exit 1
  fi
done
for tool in qemu-arm qemu-aarch64 arm-linux-gnueabihf-nm aarch64-linux-gnu-nm c++; do
  command -v "$tool" >/dev/null || { echo "arm-cost: $tool not found (bash scripts/cross.sh build installs it)" >&2; exit 1; }
done

start=$(date +%s)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The counter runs on the build host: built with the host's compiler.
counter=build/armcost-tracecount
mkdir -p build
if [ ! -x "$counter" ] || [ tools/armcost/tracecount.cc -nt "$counter" ]; then
  c++ -std=c++17 -O2 -Wall -Wextra -Werror -o "$counter" tools/armcost/tracecount.cc
fi
# The frames of the per-frame rows, written by the host's build.
make_frames() {
  [ -f build/release/build.ninja ] || cmake --preset release >/dev/null
  cmake --build build/release --target armcost_frames >/dev/null
  rm -rf "$1"
  mkdir -p "$1"
  build/release/tools/armcost/armcost_frames "$@" >"$1/frames.txt"
}
if [ -n "$free_frames" ]; then
  make_frames "$frames/free" free-all
else
  make_frames "$frames" codes
  build/release/tools/armcost/armcost_frames "$frames" free "$empty_picture" >>"$frames/frames.txt"
fi
# TurboJPEG under qemu sees the host's /proc/cpuinfo and would fall back to C.
export JSIMD_FORCENEON=1

# Counts every selected operation of one architecture into $tmp/table-ARCH.md.
count_arch() {
  arch=$1
  build=build/$arch
  case "$arch" in
    armhf) triplet=arm-linux-gnueabihf qemu=(qemu-arm -L /) prefix="" top=0xffffffff ;;
    arm64) triplet=aarch64-linux-gnu qemu=(qemu-aarch64 -L /) prefix="arm64:" top=0xffffffffffffffff ;;
  esac
  cmake --build "$build" --target armcost >/dev/null
  harness=$build/tools/armcost/armcost

  marker() { "$triplet-nm" "$harness" | awk -v s="$1" '$3 == s { print $1 }'; }
  begin=$(marker ArmCostBegin)
  end=$(marker ArmCostEnd)
  [ -n "$begin" ] && [ -n "$end" ] || { echo "arm-cost: markers not found in $harness" >&2; exit 1; }

  profiles=$build/arm-cost
  mkdir -p "$profiles"

  # Where the dynamic loader sits in the guest (the same in every run of the
  # harness): from a run without the log.
  "${qemu[@]}" "$harness" read 8 8 "$tmp/probe-$arch.maps" >/dev/null
  loader() { awk '$2 ~ /x/ && $6 ~ /\/ld-linux/ { print $1; exit }' "$1"; }
  ld_range=$(loader "$tmp/probe-$arch.maps")
  [ -n "$ld_range" ] || { echo "arm-cost: no dynamic loader in the guest's maps" >&2; exit 1; }
  ld_lo=$((16#${ld_range%-*}))
  ld_hi=$((16#${ld_range#*-}))
  dfilter=$(printf '0..0x%x,0x%x..%s' $((ld_lo - 1)) "$ld_hi" "$top")

  # One row per operation: key|label|floor (memcpy or read)|bytes per pixel of
  # the floor|guarded (yes: ours; no: reported)|sizes (big or small).
  ops=(
    "rgba-nv21|RGBA → NV21 (\`ConvertBitmap_to_YVU420SP\`)|memcpy|4|yes|big"
    "nv21-jpeg|NV21 → JPEG file (\`EncodeYVU420spToJpegFile\`; ours: NV21 → RGBA)|memcpy|1.5|yes|small"
    "scale-grey|\`Bitmap::Scale\` to half size, grey (libyuv)|memcpy|1|yes|big"
    "scale-rgba|\`Bitmap::Scale\` to half size, RGBA (libyuv)|memcpy|4|yes|big"
    "blur|\`BlurDetector::Detect\`, grey, default grid|read|1|yes|big"
    "motion|\`MotionDetectFeature::Detect\`, grey, default grid|read|1|yes|big"
    "bright-measure|\`GetAverageBrightness\`, RGBA|read|4|yes|big"
    "bright-gain|\`SetAverageBrightnessAs(140, 100, …)\`, RGBA (gain below 2)|memcpy|4|yes|big"
    "bright-table|\`SetAverageBrightnessAs(250, 100, …)\`, RGBA (table path)|memcpy|4|yes|big"
    "qr-cross|QR cross filter, grey, two passes|memcpy|2|yes|big"
    "qr-binarise|QR binarisation, grey|memcpy|1|yes|big"
    "jpeg-decode|JPEG decode to RGBA, quality 92 (TurboJPEG)|memcpy|4|no|small"
    "jpeg-encode|JPEG encode from RGBA, quality 92 (TurboJPEG)|memcpy|4|no|small"
    "memcpy|floor: glibc \`memcpy\`, per byte|-|0|no|big"
    "read|floor: read-only pass (128-bit loads), per byte|-|0|no|big"
  )
  # Per-frame rows: key|label|harness operation|frame|target (millions; - for none).
  frame_rows=(
    "preview-empty|no code: the code set's $empty_picture, textured|preview|$empty_picture|12"
    "preview-qr3|one QR code, 3-pixel modules|preview|preview-qr3|30"
    "preview-ean2|one EAN-13, 2-pixel modules|preview|preview-ean2|30"
    "preview-qr-large|one QR code a third of the height across (aimed at)|preview|preview-qr-large|60"
    "preview-dm3|one Data Matrix, 3-pixel modules|preview|preview-dm3|30"
    "zbar-empty|\`zbar_scan_image\` alone, every symbology: $empty_picture|zbar|$empty_picture|-"
    "zbar-qr3|\`zbar_scan_image\` alone: the QR code, 3-pixel modules|zbar|preview-qr3|-"
    "zbar-ean2|\`zbar_scan_image\` alone: the EAN-13, 2-pixel modules|zbar|preview-ean2|-"
    "zbar-qr-large|\`zbar_scan_image\` alone: the QR code a third of the height across|zbar|preview-qr-large|-"
  )
  field() { echo "$1" | cut -d'|' -f"$2"; }
  # "arm64:blur" or "blur" select the arm64 row; "blur" selects the armhf one.
  sizes_of() { if [ "$(field "$1" 6)" = small ]; then echo "$small"; else echo "$big"; fi; }

  selected() {
    [ -n "$free_frames" ] && return 1
    [ -z "$only" ] && return 0
    case ",$only," in *",$1,"* | *",$prefix$1,"*) return 0 ;; esac
    [ "$1" = memcpy ] || [ "$1" = read ] && [ "$any_op" ]
  }
  # The floors only with a pixel operation; the zbar rows are not checked.
  any_op=""
  for row in "${ops[@]}"; do
    key=${row%%|*}
    case ",$only," in *",$key,"* | *",$prefix$key,"*) any_op=1 ;; esac
  done
  [ -z "$only" ] && any_op=1
  [ -n "$free_frames" ] && any_op=""
  frame_selected() {
    [ -n "$free_frames" ] && return 1
    [ "$mode" = check ] && [ "$(field "$2" 3)" = zbar ] && return 1
    [ -z "$only" ] && return 0
    case ",$only," in *",$1,"* | *",$prefix$1,"*) return 0 ;; esac
    return 1
  }

  for row in "${ops[@]}"; do
    key=${row%%|*}
    selected "$key" || continue
    read -r sa sb <<<"$(sizes_of "$row")"
    for size in "$sa" "$sb"; do
      set -- ${size/x/ }
      out=$tmp/$arch.$key.$size
      prof=/dev/null
      [ "$size" = "$sb" ] && prof=$profiles/$key.txt
      # The log goes to descriptor 3, a pipe into the counter; the harness's
      # own output goes to a file.
      if ! { "${qemu[@]}" ${singlestep:+-singlestep} -dfilter "$dfilter" -d in_asm,exec,nochain -D /dev/fd/3 \
               "$harness" "$key" "$1" "$2" "$out.maps" "$tmp" 3>&1 >"$out.stdout" 2>"$out.stderr" |
             "$counter" "$begin" "$end" "$out.maps" "$prof" >"$out.count"; }; then
        echo "arm-cost: $key at $1 x $2 failed:" >&2
        cat "$out.stderr" "$out.stdout" >&2 || true
        exit 1
      fi
      if [ "$(loader "$out.maps")" != "$ld_range" ]; then
        echo "arm-cost: the dynamic loader moved in the guest ($key); the log filter needs its range" >&2
        exit 1
      fi
    done
  done

  # Per-frame rows: one process each, the second read counted.
  for row in "${frame_rows[@]}"; do
    key=${row%%|*}
    frame_selected "$key" "$row" || continue
    out=$tmp/$arch.$key
    if ! { "${qemu[@]}" ${singlestep:+-singlestep} -dfilter "$dfilter" -d in_asm,exec,nochain -D /dev/fd/3 \
             "$harness" "$(field "$row" 3)" "$out.maps" "$frames/$(field "$row" 4).pgm" 3>&1 >"$out.stdout" 2>"$out.stderr" |
           "$counter" "$begin" "$end" "$out.maps" "$profiles/$key.txt" >"$out.count"; }; then
      echo "arm-cost: $key failed:" >&2
      cat "$out.stderr" "$out.stdout" >&2 || true
      exit 1
    fi
  done

  # CodeReader_Preview over every code-free picture of the set: each picture
  # read twice, the second read counted; the pictures shared out among
  # --jobs processes, one reader each.
  if [ -n "$free_frames" ]; then
    qstart=$(date +%s)
    list=$(cd "$frames/free" && ls free-*.pgm | sort)
    n=$(echo "$list" | wc -l)
    [ "$jobs" -le "$n" ] || jobs=$n
    pids=()
    for ((j = 0; j < jobs; ++j)); do
      out=$tmp/$arch.free.$j
      # Every jobs-th picture, so that the costly kinds are shared out.
      part=$(echo "$list" | awk -v j="$j" -v k="$jobs" '(NR - 1) % k == j')
      echo "$part" >"$out.list"
      # shellcheck disable=SC2086
      { "${qemu[@]}" -dfilter "$dfilter" -d in_asm,exec,nochain -D /dev/fd/3 \
          "$harness" preview "$out.maps" $(printf "$frames/free/%s " $part) 3>&1 >"$out.stdout" 2>"$out.stderr" |
          "$counter" --each "$begin" "$end" "$out.maps" >"$out.count"; } &
      pids+=($!)
    done
    for ((j = 0; j < ${#pids[@]}; ++j)); do
      if ! wait "${pids[$j]}"; then
        echo "arm-cost: --free-frames failed:" >&2
        cat "$tmp/$arch.free.$j.stderr" >&2 || true
        exit 1
      fi
    done
    for ((j = 0; j < ${#pids[@]}; ++j)); do
      out=$tmp/$arch.free.$j
      paste <(awk '$1 == "interval" { printf "%.2f\n", $2 / 1e6 }' "$out.count") <(sed 's/\.pgm$//' "$out.list")
    done | sort -k1,1n >"$profiles/free-frames.txt"
    n=$(wc -l <"$profiles/free-frames.txt")
    echo "CodeReader_Preview, instructions of one read per 1920 x 1080 code-free picture on $arch (millions; $n pictures, each cut to 16:9 and scaled):"
    awk -v n="$n" '{ v[NR] = $1; name[NR] = $2 }
      END { m = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
            printf "  median %.2f M, largest %.2f M (%s), smallest %.2f M (%s)\n", m, v[n], name[n], v[1], name[1] }' \
      "$profiles/free-frames.txt"
    echo "  per picture, smallest first: $profiles/free-frames.txt"
    echo "  $(($(date +%s) - qstart))s under qemu"
    return
  fi

  # Per function, for our own objects (the others are stripped): the profile's
  # file offsets joined to the symbols of the library and the harness.
  functions() {
    local object file
    for object in libTavoCameraImageSDK.so armcost; do
      file=$build/camimage/libTavoCameraImageSDK.so
      [ "$object" = armcost ] && file=$harness
      # Virtual address minus file offset of the code segment, then the symbols.
      "$triplet-readelf" -lW "$file" | awk '$1 == "LOAD" && $0 ~ / R E / { print "delta", $3, $2; exit }'
      "$triplet-nm" -C --defined-only -n "$file" | awk '$2 ~ /^[tTwW]$/ { a = $1; $1 = $2 = ""; sub(/^ +/, ""); print "sym", a, $0 }'
      echo "end"
    done | awk -v profile="$1" '
      function hex(s,    i, v) { v = 0; s = tolower(s); sub(/^0x/, "", s)
        for (i = 1; i <= length(s); ++i) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
        return v }
      BEGIN { obj[0] = "libTavoCameraImageSDK.so"; obj[1] = "armcost"; o = 0 }
      $1 == "delta" { delta[obj[o]] = hex($2) - hex($3); next }
      $1 == "sym" { n = ++count[obj[o]]; addr[obj[o], n] = hex($2) - hex($2) % 2; name = $0; sub(/^sym [0-9a-f]+ /, "", name); sym[obj[o], n] = name; next }
      $1 == "end" { ++o; next }
      END {
        while ((getline line < profile) > 0) {
          split(line, w, " "); c = w[1]; ob = w[2]
          fn = "(" ob ")"
          if (ob in delta) {
            v = hex(w[3]) + delta[ob]; lo = 1; hi = count[ob]; best = 0
            while (lo <= hi) { mid = int((lo + hi) / 2); if (addr[ob, mid] <= v) { best = mid; lo = mid + 1 } else hi = mid - 1 }
            if (best) fn = sym[ob, best]
          }
          total[fn] += c
        }
        for (fn in total) printf "%12d  %s\n", total[fn], fn
      }' | sort -k1,1nr
  }
  for row in "${ops[@]}" "${frame_rows[@]}"; do
    key=${row%%|*}
    if { selected "$key" || frame_selected "$key" "$row"; } && [ -f "$profiles/$key.txt" ]; then functions "$profiles/$key.txt" >"$profiles/$key.functions.txt"; fi
  done

  compiler=$("$triplet-g++" -dumpfullversion 2>/dev/null || "$triplet-g++" -dumpversion)
  pkgver() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo '?'; }
  versions="$triplet-g++ $compiler; libc6:$arch $(pkgver "libc6:$arch"); libyuv0:$arch $(pkgver "libyuv0:$arch"); libturbojpeg0:$arch $(pkgver "libturbojpeg0:$arch"); libzbar0:$arch $(pkgver "libzbar0:$arch")"
  echo "$versions" >"$tmp/versions-$arch"

  # The table, from the counts: per pixel, the difference of the two sizes.
  table=$tmp/table-$arch.md
  {
    for row in "${ops[@]}"; do
      key=${row%%|*}
      selected "$key" || continue
      read -r sa sb <<<"$(sizes_of "$row")"
      echo "$row|${sa/x/*}|${sb/x/*}|$(tr '\n' ' ' <"$tmp/$arch.$key.$sa.count")|$(tr '\n' ' ' <"$tmp/$arch.$key.$sb.count")"
    done
  } | awk -F'|' -v arch="$arch" -v prefix="$prefix" '
    # Not ours: glibc (with the loader and libm) and TurboJPEG.
    function lib(name) { return name ~ /^(libc\.so|libm\.so|ld-linux|libturbojpeg|libjpeg)/ }
    function parse(text, into,    n, w, i) {
      n = split(text, w, " ")
      for (i = 1; i + 1 <= n; ) {
        if (w[i] == "total") { into["total"] = w[i + 1]; i += 2 }
        else { into[w[i] "/" w[i + 1]] = w[i + 2]; i += 3 }
      }
    }
    function f(x,    s) { s = sprintf("%.3f", x); return s == "-0.000" ? "0.000" : s }
    {
      key[NR] = $1; label[NR] = $2; floor[NR] = $3; bpp[NR] = $4; guard[NR] = $5
      split($7, sa, "*"); split($8, sb, "*")
      d = sb[1] * sb[2] - sa[1] * sa[2]
      delete a; delete b; parse($9, a); parse($10, b)
      total[NR] = (b["total"] - a["total"]) / d
      libs = 0
      for (k in b) if (k ~ /^object\// && lib(substr(k, 8))) libs += b[k] - a[k]
      lib_px[NR] = libs / d
      scalar[NR] = (b["class/scalar"] - a["class/scalar"]) / d
      n64[NR] = (b["class/neon64"] - a["class/neon64"]) / d
      n128[NR] = (b["class/neon128"] - a["class/neon128"]) / d
      st[NR] = (b["class/struct"] - a["class/struct"]) / d
      if ($1 == "memcpy") memcpy_byte = total[NR] / 4
      if ($1 == "read") read_byte = total[NR] / 4
    }
    END {
      if (NR == 0) exit
      print "| operation (" arch ") | key | instructions / pixel | glibc + TurboJPEG | guarded | floor | scalar | NEON 64-bit | NEON 128-bit | vld2-4 / vst2-4 |"
      print "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"
      for (i = 1; i <= NR; ++i) {
        if (key[i] == "memcpy" || key[i] == "read") {
          tot = f(total[i] / 4); fl = "—"; g = "—"; lb = f(lib_px[i] / 4)
          s = f(scalar[i] / 4); x = f(n64[i] / 4); y = f(n128[i] / 4); z = f(st[i] / 4)
        } else {
          tot = f(total[i]); lb = f(lib_px[i])
          g = guard[i] == "yes" ? f(total[i] - lib_px[i]) : "—"
          fl = f((floor[i] == "read" ? read_byte : memcpy_byte) * bpp[i]) " (" floor[i] " " bpp[i] " B)"
          s = f(scalar[i]); x = f(n64[i]); y = f(n128[i]); z = f(st[i])
        }
        printf "| %s | `%s%s` | %s | %s | %s | %s | %s | %s | %s | %s |\n", label[i], prefix, key[i], tot, lb, g, fl, s, x, y, z
      }
    }' >"$table"
  # The per-frame table: millions of instructions per read.
  ftable=$tmp/frames-$arch.md
  for row in "${frame_rows[@]}"; do
    key=${row%%|*}
    frame_selected "$key" "$row" || continue
    echo "$row|$(tr '\n' ' ' <"$tmp/$arch.$key.count")|$(awk '{ print $3 }' "$tmp/$arch.$key.stdout")"
  done | awk -F'|' -v arch="$arch" -v prefix="$prefix" '
    function lib(name) { return name ~ /^(libc\.so|libm\.so|ld-linux|libturbojpeg|libjpeg)/ }
    function m(x) { return sprintf("%.2f M", x / 1e6) }
    {
      delete c
      n = split($6, w, " ")
      for (i = 1; i + 1 <= n; ) {
        if (w[i] == "total") { c["total"] = w[i + 1]; i += 2 }
        else { c[w[i] "/" w[i + 1]] = w[i + 2]; i += 3 }
      }
      libs = 0; zbar = 0
      for (k in c) {
        if (k ~ /^object\// && lib(substr(k, 8))) libs += c[k]
        if (k ~ /^object\/libzbar/) zbar += c[k]
      }
      rows[NR] = sprintf("| %s | `%s%s` | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |", $2, prefix, $1,
        m(c["total"]), m(libs), $3 == "zbar" ? "—" : m(c["total"] - libs), m(zbar),
        $5 == "-" ? "—" : "≤ " $5 " M" (c["total"] > $5 * 1e6 ? " (over)" : ""), $7,
        m(c["class/scalar"]), m(c["class/neon64"]), m(c["class/neon128"]), m(c["class/struct"]))
    }
    END {
      if (NR == 0) exit
      print "| one 1920 x 1080 grey frame (" arch ") | key | instructions / read | glibc | guarded | in zbar | target | read | scalar | NEON 64-bit | NEON 128-bit | vld2-4 / vst2-4 |"
      print "|---|---|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|"
      for (i = 1; i <= NR; ++i) print rows[i]
    }' >"$ftable"
  if [ -s "$ftable" ]; then
    [ -s "$table" ] && echo >>"$table"
    cat "$ftable" >>"$table"
  fi
  echo "Instructions per pixel on $arch ($versions); sizes ${big/ / and } (TurboJPEG's rows ${small/ / and }); per frame: one CodeReader_Preview read, the reader warmed up on the same frame:"
  echo
  cat "$table"
  echo
  }

# The architectures side by side (each run is qemu and its counter, about
# one core), their reports in order.
pids=()
for arch in $arches; do
  count_arch "$arch" >"$tmp/report-$arch" 2>&1 &
  pids+=($!)
done
failed=""
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
for arch in $arches; do cat "$tmp/report-$arch"; done
[ -z "$failed" ] || exit 1
[ -n "$free_frames" ] && exit 0
table=$tmp/table.md
first=1
for arch in $arches; do
  [ "$first" ] || echo >>"$table"
  cat "$tmp/table-$arch.md" >>"$table"
  first=""
done

elapsed=$(($(date +%s) - start))
runs=$(find "$tmp" -name '*.count' | wc -l)
echo "$runs runs under qemu in ${elapsed}s; profiles of the larger runs in build/<arch>/arm-cost/:"
echo "<key>.txt per instruction (count, object, file offset, instruction), <key>.functions.txt per function"

# The recorded figures: key -> guarded instructions per pixel.
guarded_of() { awk -F'|' '$3 ~ /`/ { k = $3; gsub(/[ `]/, "", k); g = $6; gsub(/[ M]/, "", g); if (g != "—") print k, g }' "$1"; }

case "$mode" in
  record)
    {
      echo "# Instructions per pixel on 32-bit and 64-bit ARM"
      echo
      echo "Written by \`bash scripts/arm-cost.sh --record\`; \`--check\` (CI) fails when a"
      echo "guarded figure grows by more than ${limit_pct}%. Counted under qemu-user over the"
      echo "armhf and arm64 builds at ${big/ / and } (TurboJPEG's rows at ${small/ / and }; larger minus"
      echo "smaller, per pixel of the difference), seeded scene (tools/armcost/Scene.h)."
      echo "Guarded: instructions outside glibc and TurboJPEG. Floors: memcpy of the"
      echo "bytes an operation writes over, or a read-only pass over what it measures."
      echo "Mix columns split the whole count by the width of the data each"
      echo "instruction handles."
      echo
      echo "Per frame (the tables of one 1920 x 1080 grey frame): instructions of one"
      echo "\`CodeReader::ReadLuma\` call with \`CodeReader_Preview\`, in millions, the reader"
      echo "warmed up by a first read of the same frame; guarded likewise (outside glibc),"
      echo "with a target each. The empty frame is the code set's $empty_picture (seed 24,"
      echo "tools/codeset), its centre cut to 16:9 and scaled to 1080p; the code frames"
      echo "are a seeded scene with one code drawn in, softened, with noise"
      echo "(tools/armcost/frames.cc). The zbar rows, one \`zbar_scan_image\` alone on the"
      echo "same frames with every symbology on, are written for reference and not checked."
      echo
      for arch in $arches; do echo "Recorded with: $(cat "$tmp/versions-$arch")."; done
      echo "A compiler or library update changes these counts: record again on purpose."
      echo
      cat "$table"
    } >"$record"
    # The README shows the same table between its markers.
    awk -v t="$table" '
      /<!-- arm-cost table start -->/ { print; while ((getline l < t) > 0) print l; skip = 1; next }
      /<!-- arm-cost table end -->/ { skip = 0 }
      !skip' README.md >"$tmp/README.md"
    if ! cmp -s README.md "$tmp/README.md"; then cp "$tmp/README.md" README.md; fi
    grep -q '<!-- arm-cost table start -->' README.md || echo "arm-cost: README has no table markers; only $record written" >&2
    echo "recorded in $record and README.md"
    ;;
  check)
    [ -f "$record" ] || { echo "arm-cost: $record missing: run --record" >&2; exit 1; }
    for arch in $arches; do
      now=$(cut -d';' -f1 "$tmp/versions-$arch")
      recorded_compiler=$(sed -n "s/^Recorded with: \\(${now%% *} [^;]*\\);.*/\\1/p" "$record")
      if [ "$recorded_compiler" != "$now" ]; then
        echo "note: recorded with ${recorded_compiler:-no $arch compiler}, now $now: if the check fails for that reason, record again (--record) on purpose"
      fi
    done
    guarded_of "$record" | sort >"$tmp/recorded"
    guarded_of "$table" | sort >"$tmp/now"
    if ! join -a1 -a2 -e missing -o 0,1.2,2.2 "$tmp/recorded" "$tmp/now" | awk -v pct=$limit_pct '
        { if ($2 == "missing" || $3 == "missing") { printf "arm-cost: %s: recorded %s, now %s\n", $1, $2, $3; bad = 1; next }
          change = ($3 - $2) / ($2 > 0 ? $2 : 1) * 100
          if (change > pct) { printf "arm-cost: %s grew from %s to %s instructions per pixel (+%.1f%%, limit %d%%)\n", $1, $2, $3, change, pct; bad = 1 }
          else if (change < -pct) printf "arm-cost: %s fell from %s to %s (%.1f%%): record the gain with --record\n", $1, $2, $3, change }
        END { exit bad }'; then
      echo "arm-cost: check failed against $record" >&2
      exit 1
    fi
    echo "arm-cost: every guarded figure within ${limit_pct}% of $record"
    ;;
esac
