#!/bin/sh
# Writes quilvane-cli's man page from the program's own --help texts, so every command
# and option the program has is described and none that it lacks.
# Usage: make-man.sh PROGRAM VERSION OUT
set -eu
prog=$1
version=$2
out=$3

# Roff: backslashes escaped, hyphens as minus signs, no line may start with a control character.
roff() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"; }

# One command's help as .TP entries: "  LEFT<pad to column 30>DESCRIPTION", or LEFT alone on
# its line with the description on the next lines, indented by 30 columns.
entries() {
  awk '
    function flush() {
      if (left == "") return
      n = split(left, w, " ")
      head = w[1]; rest = ""; note = ""
      for (i = 2; i <= n; i++) {
        if (w[i] == "REQUIRED") continue
        if (w[i] == "Excludes:" || w[i] == "Needs:") {
          note = note " (" (w[i] == "Needs:" ? "needs" : "not with")
          for (i++; i <= n && w[i] ~ /^-/; i++) note = note " " w[i]
          note = note ")"; i--; continue
        }
        rest = rest " " w[i]
      }
      if (head ~ /^-/) {
        gsub(/,/, "\\fR, \\fB", head)
        line = "\\fB" head "\\fR"
        if (rest != "") line = line " \\fI" substr(rest, 2) "\\fR"
      } else {
        sub(/ TEXT/, "", rest)
        line = "\\fI" head "\\fR" rest
      }
      if (head != "-h,--help" && head != "-h\\fR, \\fB--help") print ".TP\n" line "\n\\&" desc note
      left = ""; desc = ""
    }
    /^(Positionals|Options|Subcommands):/ { flush(); section = $0; next }
    section == "" { next }
    /^                              / { sub(/^ +/, ""); desc = (desc == "" ? $0 : desc " " $0); next }
    /^  [^ ]/ {
      flush()
      if (length($0) > 30 && substr($0, 30, 1) == " " && substr($0, 31, 1) != " ") {
        left = substr($0, 3, 28); desc = substr($0, 31)
      } else {
        left = substr($0, 3); desc = ""
      }
      sub(/ +$/, "", left)
      next
    }
    END { flush() }'
}

help=$("$prog" --help)
summary=$(printf '%s\n' "$help" | sed -n 1p)
commands=$(printf '%s\n' "$help" | awk '/^Subcommands:/ { on = 1; next } on && /^  [^ ]/ { print $1 }')

{
  printf '.TH QUILVANE\\-CLI 1 "" "quilvane\\-cli %s" "User Commands"\n' "$version"
  printf '.SH NAME\nquilvane\\-cli \\- work on DSK floppy\\-disk images from the command line\n'
  printf '.SH SYNOPSIS\n.B quilvane\\-cli\n.I command\n.RI [ options ] " arguments"\n'
  printf '.br\n.B quilvane\\-cli\n.RI [ command ] " \\-\\-help"\n'
  printf '.SH DESCRIPTION\n'
  printf '%s\n' "$summary" | roff
  printf '.PP\nImages are DSK files, standard or extended, raw sector files (.img, .mgt), SAD and IMD files,\n'
  printf 'or any of these inside gzip or zip, of Amstrad CPC and PCW, Spectrum +3 and SAM Coupe disks. Every\n'
  printf 'command reads every one of them, from a file, a pipe or \\fB/dev/stdin\\fR; \\fB\\-\\-member\\fR chooses\n'
  printf 'the image of an archive holding several. The commands that change an image write it back in\n'
  printf 'its own container: a raw, SAD or IMD file that cannot hold the change is left as it was (the\n'
  printf 'losses listed) unless \\fB\\-\\-lossy\\fR; an image in a gzip or zip archive, or read from a pipe, is\n'
  printf 'never rewritten (convert it to DSK first).\n'
  printf '.PP\nWhat a load says goes to standard error, one line each, as\n'
  printf '\\fBquilvane\\-cli: \\fR\\fIFILE\\fR\\fB: error: \\fR..., \\fB...: warning: \\fR... or \\fB...: note: \\fR....\n'
  printf '.PP\n'
  printf 'Sides, tracks and sectors are counted from 0 by their position; a sector ID is the number the\n'
  printf 'disk itself gives the sector.\n'
  printf '.SH COMMANDS\n'
  for c in $commands; do
    sub=$("$prog" "$c" --help)
    printf '.SS %s\n' "$(printf '%s' "$c" | roff)"
    printf '%s\n' "$sub" | sed -n 1p | roff
    printf '.PP\n.B Usage:\n'
    printf '%s\n' "$sub" | sed -n 's/^Usage: //p' | roff
    printf '%s\n' "$sub" | sed 's/\\/\\e/g' | entries | sed -e 's/-/\\-/g' -e 's/\\\\-/\\-/g'
  done
  printf '.SH OPTIONS\n.TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nShow the help of the program or of a command, and exit.\n'
  printf '.TP\n\\fB\\-\\-version\\fR\nShow the version and exit.\n'
  printf '.SH EXIT STATUS\n'
  printf 'One rule holds for every command; where several apply, the highest number is the status.\n'
  printf '.TP\n.B 0\nThe command did what was asked: \\fBfind\\fR found the text, \\fBcheck\\fR found nothing to report.\n'
  printf '.TP\n.B 1\nNothing was found: \\fBfind\\fR found no sector holding the text; a file name or pattern matched\n'
  printf 'no file; \\fBdump\\fR was given a side, track, sector or copy the image lacks. Or \\fBcheck\\fR listed findings.\n'
  printf 'A message says what was not found; a command that changes an image then leaves it as it was.\n'
  printf '.TP\n.B 2\nThe command line was wrong.\n'
  printf '.TP\n.B 3\nAn input could not be read, an output could not be written, or the command refused (a full\n'
  printf 'disk, a read\\-only file, files that \\fBget\\fR would replace, an image another program is changing,\n'
  printf 'an archive or a pipe that a command would change, a container that cannot hold a change);\n'
  printf 'a message says why. A file that was not written is never reported as written.\n'
  printf '.SH ENVIRONMENT\n.TP\n.B QUILVANE_LOCK_WAIT\n'
  printf 'The commands that change an image (\\fBput\\fR, \\fBrm\\fR, \\fBren\\fR, \\fBattrib\\fR, \\fBrecover\\fR, and\n'
  printf '\\fBconvert\\fR and \\fBnew\\fR over an existing file) lock it from reading it to saving it, so two of them\n'
  printf 'at once take turns. One that finds the image locked waits this many seconds (default 5, at most\n'
  printf '3600, 0 not at all) for the other to finish, then gives up with status 3, naming the other\n'
  printf 'program where the system tells. Commands that only read take no lock.\n'
  printf '.TP\n.B QUILVANE_INPUT_WAIT\n'
  printf 'A pipe, FIFO or device given as an image is opened once, without waiting, and read whole (at\n'
  printf 'most 256 MB). Each wait for its next bytes lasts at most this many seconds (default 10, at most\n'
  printf '3600); a FIFO that no program writes to then ends the command with status 3 instead of holding it.\n'
  printf '.SH EXAMPLES\n'
  printf '.nf\nquilvane\\-cli info game.dsk\nquilvane\\-cli info \\-\\-tracks game.dsk\nquilvane\\-cli convert old.dsk new.dsk \\-\\-extended\n'
  printf 'quilvane\\-cli new blank.dsk \\-\\-format 0\nquilvane\\-cli dump game.dsk 0 0 0\n'
  printf 'gunzip \\-c game.dsk.gz | quilvane\\-cli ls /dev/stdin\nquilvane\\-cli get games.zip \\-\\-member disk2.dsk \\(aq*.BAS\\(aq\n.fi\n'
  printf '.SH SEE ALSO\n.BR dskform (1),\n.BR cpmls (1)\n'
} > "$out.tmp"
mv "$out.tmp" "$out"
