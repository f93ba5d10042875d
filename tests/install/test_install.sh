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
  share/applications/quilvane.desktop
  share/metainfo/org.quilvane.quilvane.metainfo.xml
  share/mime/packages/quilvane.xml
  share/icons/hicolor/scalable/apps/quilvane.svg
  share/man/man1/quilvane-cli.1
  share/bash-completion/completions/quilvane-cli
  share/doc/quilvane/README.md
)
for size in 16 22 24 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x${size}/apps/quilvane.png"); done
[ -x "$build/bin/quilvane" ] && expected+=(bin/quilvane)

if [ "$mode" = layout ]; then
  need desktop-file-validate appstreamcli update-mime-database xmllint gio man
  prefix=$work/prefix
  cmake --install "$build" --prefix "$prefix" >/dev/null
  for f in "${expected[@]}"; do [ -e "$prefix/$f" ] || fail "$f is not installed"; done

  desktop-file-validate "$prefix/share/applications/quilvane.desktop" || fail "desktop entry"
  appstreamcli validate --no-net "$prefix/share/metainfo/org.quilvane.quilvane.metainfo.xml" || fail "metainfo"
  xmllint --noout "$prefix/share/mime/packages/quilvane.xml" || fail "MIME file is not well-formed XML"
  # The desktop entry, the metainfo and the MIME file must name the same type.
  grep -qx 'MimeType=application/x-amstrad-dsk;' "$prefix/share/applications/quilvane.desktop" || fail "desktop MimeType"
  grep -q '<mediatype>application/x-amstrad-dsk</mediatype>' "$prefix/share/metainfo/org.quilvane.quilvane.metainfo.xml" ||
    fail "metainfo mediatype"

  # The type is recognised by its signature whatever the file is called, and by the name .dsk.
  mimedir=$prefix/share/mime
  XDG_DATA_DIRS=$prefix/share update-mime-database "$mimedir" || fail "update-mime-database refused the MIME file"
  grep -q '^application/x-amstrad-dsk' "$mimedir/types" || fail "type not in the database"
  printf 'MV - CPCEMU Disk-File\r\nDisk-Info\r\n' >"$work/standard"
  printf 'EXTENDED CPC DSK File\r\nDisk-Info\r\n' >"$work/extended"
  printf 'not a disk' >"$work/named.dsk"
  for f in standard extended named.dsk; do
    type=$(XDG_DATA_HOME=$prefix/share XDG_DATA_DIRS=$prefix/share:/usr/share \
      gio info -a standard::content-type "$work/$f" | sed -n 's/^ *standard::content-type: //p')
    [ "$type" = application/x-amstrad-dsk ] || fail "$f is seen as '$type'"
  done

  # The man page has a section for every command the program lists, and formats cleanly.
  page=$prefix/share/man/man1/quilvane-cli.1
  commands=$("$prefix/bin/quilvane-cli" --help | awk '/^Subcommands:/ { on = 1; next } on && /^  [^ ]/ { print $1 }')
  [ -n "$commands" ] || fail "no commands in quilvane-cli --help"
  for c in $commands; do grep -qx ".SS $c" "$page" || fail "man page lacks $c"; done
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page: $warnings"

  # Completion offers the commands, and a command's options.
  completions=$(bash -c '
    source "$1/share/bash-completion/completions/quilvane-cli"
    COMP_WORDS=("$1/bin/quilvane-cli" ""); COMP_CWORD=1; _quilvane_cli; echo "${COMPREPLY[*]}"
    COMP_WORDS=("$1/bin/quilvane-cli" convert --ext); COMP_CWORD=2; _quilvane_cli; echo "${COMPREPLY[*]}"' _ "$prefix")
  [ "$(sed -n 1p <<<"$completions")" = "$(echo $commands)" ] || fail "completion of commands: $completions"
  [ "$(sed -n 2p <<<"$completions")" = --extended ] || fail "completion of options: $completions"
  echo "install layout ok"
elif [ "$mode" = deb ]; then
  need cpack dpkg-deb dpkg-shlibdeps
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
  deb=$(ls "$work"/out/quilvane_*.deb)
  dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./usr/||' >"$work/list"
  for f in "${expected[@]}"; do grep -qx "$f" "$work/list" || fail "$f is not in the package"; done
  # Nothing outside /usr, and no build leftovers.
  if dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v '^\./$' | grep -v '^\./usr/'; then fail "files outside /usr"; fi
  depends=$(dpkg-deb -f "$deb" Depends)
  grep -q 'libc6' <<<"$depends" || fail "Depends lacks libc6: $depends"
  if [ -x "$build/bin/quilvane" ]; then grep -q 'libqt6widgets6' <<<"$depends" || fail "Depends lacks Qt: $depends"; fi
  # The packaged programs are stripped and run.
  dpkg-deb -x "$deb" "$work/root"
  file_info=$("$work/root/usr/bin/quilvane-cli" --version) || fail "packaged quilvane-cli does not run"
  grep -q quilvane-cli <<<"$file_info" || fail "packaged quilvane-cli --version: $file_info"
  if command -v readelf >/dev/null; then
    for b in "$work"/root/usr/bin/*; do
      ! readelf -S "$b" | grep -q '\.debug_info' || fail "$(basename "$b") is not stripped"
    done
  fi
  echo "package ok: $(basename "$deb")"
else
  fail "unknown mode $mode"
fi
