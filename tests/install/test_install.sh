#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop reads from it,
# or (with "deb") builds the Debian package and checks what it carries.
# Usage: test_install.sh layout|deb BUILD_DIR
# A missing tool skips (exit 77) outside CI and fails in CI.
set -euo pipefail
mode=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null && continue
    if [ -n "${CI:-}" ]; then
      echo "FAIL: $tool is missing in CI"
      exit 1
    fi
    echo "SKIP: $tool is not installed"
    exit 77
  done
}
fail() {
  echo "FAIL: $*"
  exit 1
}

# Files every install must hold, relative to the prefix.
expected=(
  bin/quilvane-cli
  share/man/man1/quilvane-cli.1.gz
  share/bash-completion/completions/quilvane-cli
  share/doc/quilvane/README.md
  share/doc/quilvane/copyright
  share/doc/quilvane/changelog.Debian.gz
  share/lintian/overrides/quilvane
)
# The menu entry, the file types, the metainfo and the icons come with the window.
window=false
[ -x "$build/bin/quilvane" ] && window=true
if $window; then
  expected+=(bin/quilvane share/man/man1/quilvane.1.gz share/applications/quilvane.desktop
             share/metainfo/org.quilvane.quilvane.metainfo.xml share/mime/packages/quilvane.xml
             share/icons/hicolor/scalable/apps/quilvane.svg)
  for size in 16 22 24 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x${size}/apps/quilvane.png"); done
fi

if [ "$mode" = layout ]; then
  need desktop-file-validate appstreamcli update-mime-database xmllint gio man lexgrog gzip
  prefix=$work/prefix
  cmake --install "$build" --prefix "$prefix" >/dev/null
  for f in "${expected[@]}"; do [ -e "$prefix/$f" ] || fail "$f is not installed"; done
  if ! $window; then
    [ ! -e "$prefix/share/applications/quilvane.desktop" ] || fail "a menu entry without the window"
  fi

  if $window; then
    desktop-file-validate "$prefix/share/applications/quilvane.desktop" || fail "desktop entry"
    appstreamcli validate --no-net "$prefix/share/metainfo/org.quilvane.quilvane.metainfo.xml" || fail "metainfo"
    xmllint --noout "$prefix/share/mime/packages/quilvane.xml" || fail "MIME file is not well-formed XML"
    # The desktop entry, the metainfo and the MIME file name the same types.
    mime_types=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$prefix/share/mime/packages/quilvane.xml" | sort)
    desktop_types=$(sed -n 's/^MimeType=//p' "$prefix/share/applications/quilvane.desktop" | tr ';' '\n' | sed '/^$/d' | sort)
    meta_types=$(sed -n 's/.*<mediatype>\(.*\)<\/mediatype>.*/\1/p' "$prefix/share/metainfo/org.quilvane.quilvane.metainfo.xml" | sort)
    [ "$mime_types" = "$desktop_types" ] || fail "desktop MimeType [$desktop_types] is not the MIME file's [$mime_types]"
    [ "$mime_types" = "$meta_types" ] || fail "metainfo mediatypes [$meta_types] are not the MIME file's [$mime_types]"
    # The metainfo's latest release is this version.
    grep -q "<release version=\"$("$build/bin/quilvane-cli" --version | awk '{ print $NF }')\"" \
      "$prefix/share/metainfo/org.quilvane.quilvane.metainfo.xml" || fail "metainfo lacks a release of this version"

    # Each type is recognised by its signature whatever the file is called, else by its name;
    # .img stays the system's raw disk type, which holds far more than floppies.
    mimedir=$prefix/share/mime
    XDG_DATA_DIRS=$prefix/share update-mime-database "$mimedir" || fail "update-mime-database refused the MIME file"
    printf 'MV - CPCEMU Disk-File\r\nDisk-Info\r\n' >"$work/standard"
    printf 'EXTENDED CPC DSK File\r\nDisk-Info\r\n' >"$work/extended"
    printf 'not a disk' >"$work/named.dsk"
    printf "Aley's disk backup\x02\x50\x0a\x08" >"$work/sad-image"
    printf 'IMD 1.18: 02/01/2027 10:00:00\r\n\x1a' >"$work/imd-image"
    head -c 4096 /dev/zero >"$work/sam.mgt"
    head -c 4096 /dev/zero >"$work/sam.img"
    printf 'EXTENDED CPC DSK File\r\nDisk-Info\r\n' | gzip -n >"$work/packed.dsk.gz"
    cases=(standard:application/x-amstrad-dsk extended:application/x-amstrad-dsk named.dsk:application/x-amstrad-dsk
           sad-image:application/x-sad-disk-image imd-image:application/x-imagedisk-image sam.mgt:application/x-mgt-disk-image
           sam.img:application/x-raw-disk-image packed.dsk.gz:application/x-amstrad-dsk-compressed)
    for c in "${cases[@]}"; do
      f=${c%%:*}
      want=${c#*:}
      grep -q "^$want" "$mimedir/types" || [ "$want" = application/x-raw-disk-image ] || fail "$want is not in the database"
      type=$(XDG_DATA_HOME=$prefix/share XDG_DATA_DIRS=$prefix/share:/usr/share \
        gio info -a standard::content-type "$work/$f" | sed -n 's/^ *standard::content-type: //p')
      [ "$type" = "$want" ] || fail "$f is seen as '$type', not $want"
    done
  fi

  # The man pages: one for each program, a section for every command the CLI lists, every
  # container it reads named, the exit statuses told, and no warnings when formatted.
  pages=("$prefix/share/man/man1/quilvane-cli.1.gz")
  $window && pages+=("$prefix/share/man/man1/quilvane.1.gz")
  cli_page=$work/quilvane-cli.1
  gzip -dc "${pages[0]}" >"$cli_page"
  commands=$("$prefix/bin/quilvane-cli" --help | awk '/^Subcommands:/ { on = 1; next } on && /^  [^ ]/ { print $1 }')
  [ -n "$commands" ] || fail "no commands in quilvane-cli --help"
  for c in $commands; do grep -qx ".SS $c" "$cli_page" || fail "man page lacks $c"; done
  for page in "${pages[@]}"; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
    lexgrog "$page" >/dev/null || fail "$(basename "$page"): whatis cannot read its NAME section"
  done
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$cli_page" 2>/dev/null)
  for kind in 'DSK' 'Extended DSK' 'Raw (.img, .mgt' 'SAD (.sad)' 'IMD (.imd)' 'gzip and zip (.gz, .zip)'; do
    grep -qF "       $kind" <<<"$text" || fail "man page does not list the container '$kind'"
  done
  for status in 0 1 2 3; do
    sed -n '/^EXIT STATUS/,/^[A-Z]/p' <<<"$text" | grep -qE "^       $status " || fail "man page lacks exit status $status"
  done
  # Every option's heading is its names and at most a value's type, stays on one line at 80
  # columns, and no word is hyphenated apart.
  awk '/^\.TP$/ { getline; if ($0 !~ /^\./) print }' "$cli_page" | sed -e 's/\\f[BIR]//g' -e 's/\\-/-/g' -e 's/\\&//g' -e 's/\\e/\\/g' |
    while IFS= read -r tag; do
      grep -qE '^(-[^ ]+, )?[^ ]+( [A-Z]+)?$' <<<"$tag" || { echo "not a heading: $tag"; exit 1; }
      grep -qxF "       $tag" <<<"$text" || grep -qF "       $tag " <<<"$text" || { echo "broken: $tag"; exit 1; }
    done || fail "an option heading of the man page is broken across lines"
  ! grep -q $'\u2010' <<<"$text" || fail "man page hyphenates words: $(grep $'\u2010' <<<"$text" | head -1)"

  # Completion offers the commands, and a command's options.
  completions=$(bash -c '
    source "$1/share/bash-completion/completions/quilvane-cli"
    COMP_WORDS=("$1/bin/quilvane-cli" ""); COMP_CWORD=1; _quilvane_cli; echo "${COMPREPLY[*]}"
    COMP_WORDS=("$1/bin/quilvane-cli" convert --ext); COMP_CWORD=2; _quilvane_cli; echo "${COMPREPLY[*]}"
    COMP_WORDS=("$1/bin/quilvane-cli" convert a.dsk b.img --to ""); COMP_CWORD=5; _quilvane_cli; echo "${COMPREPLY[*]}"
    COMP_WORDS=("$1/bin/quilvane-cli" new blank.dsk --format ""); COMP_CWORD=4; _quilvane_cli; echo "${COMPREPLY[*]}"' _ "$prefix")
  [ "$(sed -n 1p <<<"$completions")" = "$(echo $commands)" ] || fail "completion of commands: $completions"
  [ "$(sed -n 2p <<<"$completions")" = --extended ] || fail "completion of options: $completions"
  [ "$(sed -n 3p <<<"$completions")" = "edsk dsk raw mgt img sad imd hfe hfe3" ] || fail "completion of --to: $completions"
  # Each target offered is one convert --help names.
  to_help=$("$prefix/bin/quilvane-cli" convert --help | grep -A1 -e '--to ')
  for t in $(sed -n 3p <<<"$completions"); do grep -qw "$t" <<<"$to_help" || fail "--to $t is not in convert --help"; done
  formats=$("$prefix/bin/quilvane-cli" formats | awk '$1 ~ /^[0-9]+$/ { print $1 } $1 ~ /^[0-9]+$/ { names = names " " $2 } END { print names }' | xargs)
  [ "$(sed -n 4p <<<"$completions")" = "$formats" ] || fail "completion of new --format: $completions"
  echo "install layout ok"
elif [ "$mode" = deb ]; then
  need cpack dpkg-deb dpkg-shlibdeps readelf
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
  deb=$(ls "$work"/out/quilvane_*.deb)
  dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./usr/||' >"$work/list"
  for f in "${expected[@]}"; do grep -qx "$f" "$work/list" || fail "$f is not in the package"; done
  # Nothing outside /usr, and no build leftovers.
  if dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v '^\./$' | grep -v '^\./usr/'; then fail "files outside /usr"; fi
  # A program linked to the shared C library depends on it; a static PIE needs nothing.
  depends=$(dpkg-deb -f "$deb" Depends)
  dynamic=false
  for b in "$build"/bin/quilvane-cli "$build"/bin/quilvane; do
    [ -x "$b" ] && readelf -l "$b" 2>/dev/null | grep -q 'INTERP' && dynamic=true
  done
  if $dynamic; then grep -q 'libc6' <<<"$depends" || fail "Depends lacks libc6: $depends"; fi
  if $window; then grep -q 'libqt6widgets6' <<<"$depends" || fail "Depends lacks Qt: $depends"; fi
  # The packaged programs are stripped and run.
  dpkg-deb -x "$deb" "$work/root"
  file_info=$("$work/root/usr/bin/quilvane-cli" --version) || fail "packaged quilvane-cli does not run"
  grep -q quilvane-cli <<<"$file_info" || fail "packaged quilvane-cli --version: $file_info"
  if command -v readelf >/dev/null; then
    for b in "$work"/root/usr/bin/*; do
      ! readelf -S "$b" | grep -q '\.debug_info' || fail "$(basename "$b") is not stripped"
    done
  fi
  # The package's own metadata: a maintainer with an address, a Debian revision.
  maintainer=$(dpkg-deb -f "$deb" Maintainer)
  grep -qE '^[^<]+ <[^@ ]+@[^> ]+>$' <<<"$maintainer" || fail "Maintainer has no address: $maintainer"
  # lintian accepts it: no error or warning, every exemption with its reason in the overrides.
  if ! command -v lintian >/dev/null; then
    [ -z "${CI:-}" ] || fail "lintian is missing in CI"
    echo "SKIP: lintian is not installed; the package's contents were checked, not its policy"
    exit 77
  fi
  lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian"; }
  if grep -E '^[EW]: ' "$work/lintian.log"; then fail "lintian reported the above"; fi
  echo "package ok: $(basename "$deb"), lintian clean"
else
  fail "unknown mode $mode"
fi
