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
        # "UINT:UINT in [1 - 1024]": the type, with its range told after the description.
        if (w[i] ~ /^[A-Z]+:[A-Z]+$/ && w[i + 1] == "in" && w[i + 2] ~ /^\[/ && w[i + 3] == "-") {
          range = w[i + 4]; sub(/\]$/, "", range)
          note = note " (" substr(w[i + 2], 2) " to " range ")"
          sub(/:.*/, "", w[i]); rest = rest " " w[i]; i += 4; continue
        }
        if (w[i] == "...") { rest = rest "..."; continue }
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
        sub(/^ TEXT/, "", rest)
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
      # The name ends at the first run of two spaces: the column the help pads to, which a
      # long name (a type with a range) runs past onto a line of its own.
      rest = substr($0, 3)
      gap = index(rest, "  ")
      if (gap > 0) {
        left = substr(rest, 1, gap - 1); desc = substr(rest, gap); sub(/^ +/, "", desc)
      } else {
        left = rest; desc = ""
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
  # Option tables read best unhyphenated and ragged right on a narrow terminal.
  printf '.nh\n.ad l\n'
  printf '.SH NAME\nquilvane\\-cli \\- inspect, convert and create floppy\\-disk images and the files on them\n'
  printf '.SH SYNOPSIS\n.B quilvane\\-cli\n.I command\n.RI [ options ] " arguments"\n'
  printf '.br\n.B quilvane\\-cli\n.RI [ command ] " \\-\\-help"\n'
  printf '.SH DESCRIPTION\n'
  printf '%s\n' "$summary" | roff
  printf '.PP\nThe disks are those of the Amstrad CPC and PCW, the Spectrum +3 and the SAM Coupe. Every\n'
  printf 'command reads every kind of image listed under IMAGE FILES, from a file, a pipe or \\fB/dev/stdin\\fR;\n'
  printf '\\fB\\-\\-member\\fR chooses the image of an archive holding several. The commands that change an\n'
  printf 'image write it back in its own container: a raw, SAD, IMD or HFE file (version 1 or 3, as it was)\n'
  printf 'that cannot hold the change is left as it was (the losses listed) unless \\fB\\-\\-lossy\\fR; an image in\n'
  printf 'a gzip or zip archive, or read from a pipe, is never rewritten, and SCP and MFI files are only read\n'
  printf '(convert them to DSK or HFE first).\n'
  printf '.PP\nWhat a load says goes to standard error, one line each, as\n'
  printf '\\fBquilvane\\-cli: \\fR\\fIFILE\\fR\\fB: error: \\fR..., \\fB...: warning: \\fR... or \\fB...: note: \\fR....\n'
  printf '.PP\n'
  printf 'Sides, tracks and sectors are counted from 0 by their position; a sector ID is the number the\n'
  printf 'disk itself gives the sector.\n'
  printf '.SH NUMBERS, FORMATS AND ATTRIBUTES\n'
  printf 'Every number (an address, an offset, a length, a side, track or sector, a field of \\fBnew\\fR) is\n'
  printf 'decimal, or hexadecimal as the machines'"'"' manuals write it: \\fB&4000\\fR or \\fB&H4000\\fR, \\fB#4000\\fR,\n'
  printf '\\fB$4000\\fR, \\fB0x4000\\fR, \\fB4000h\\fR; binary as \\fB&X1010\\fR or \\fB0b1010\\fR. \\fBls\\fR prints sizes\n'
  printf 'and counts in decimal and addresses in hexadecimal, as its column titles say; \\fB\\-\\-json\\fR gives numbers.\n'
  printf '.PP\n\\fB\\-\\-format\\fR takes one set of names in every command (\\fBformats\\fR lists the built\\-in ones\n'
  printf 'with their numbers): %s. To \\fBnew\\fR a name or number is a built\\-in format; to a\n' "$("$prog" info --help | sed -n 's/.*--format TEXT.*: //p' | roff)"
  printf 'command that reads an image it is the geometry of a raw file whose size does not tell it. A name\n'
  printf 'that is only one of the two is refused where the other is needed, with the choices.\n'
  printf '.PP\n\\fBattrib\\fR takes changes as \\fBchmod\\fR words among the file names: \\fB+r\\fR or \\fB\\-w\\fR sets\n'
  printf 'read\\-only, \\fB\\-r\\fR or \\fB+w\\fR clears it; \\fB+s\\fR, \\fB\\-s\\fR system; \\fB+a\\fR, \\fB\\-a\\fR archive; groups\n'
  printf 'may follow each other (\\fB+rs\\-a\\fR). On SAM disks read\\-only is protected (also \\fBp\\fR) and system\n'
  printf 'hidden (also \\fBh\\fR). A file whose name starts with + is named \\fB0:+NAME\\fR.\n'
  printf '.SH IMAGE FILES\n'
  printf 'Every command that reads an image takes any of these; the kind is told by the file'"'"'s\n'
  printf 'signature where it has one, else by its size and name.\n'
  printf '.TP\n.B DSK\nThe standard DSK container (signature \\(lqMV \\- CPC\\(rq), as emulators write it.\n'
  printf '.TP\n.B Extended DSK\nThe extended container (signature \\(lqEXTENDED CPC DSK File\\(rq): sizes per track and\n'
  printf 'sector, controller status bytes, weak sectors and gap data.\n'
  printf '.TP\n.BR "Raw " ( .img ", " .mgt ", " .raw )\n'
  printf 'The sectors alone, in order, without IDs or flags; the geometry is taken from the size\n'
  printf '(SAM and +D MGT at 819200 bytes, PCW and +3 at 737280 and 184320, and others). Where a\n'
  printf 'size fits several, \\fB\\-\\-format\\fR names the geometry.\n'
  printf '.TP\n.BR SAD " (" .sad )\nSAM Aided Disk images (signature \\(lqAley'"'"'s disk backup\\(rq).\n'
  printf '.TP\n.BR IMD " (" .imd )\nImageDisk images (signature \\(lqIMD \\(rq), with their comment, data rates and\n'
  printf 'sector status.\n'
  printf '.TP\n.BR HFE " (" .hfe )\nHxC floppy emulator files, version 1 (signature \\(lqHXCPICFE\\(rq) and version 3\n'
  printf '(\\(lqHXCHFEV3\\(rq): the MFM or FM cells of every track, decoded into sectors when read and\n'
  printf 'encoded from them when written. A .hfe name writes version 1, which every emulator reads;\n'
  printf '\\fB\\-\\-to hfe3\\fR writes version 3, which also keeps weak sectors (as random cells).\n'
  printf '.TP\n.BR SCP " (" .scp )\nSuperCard Pro flux dumps (as Greaseweazle writes them too), read only: every revolution\n'
  printf 'of every track decoded; a sector read well on one revolution wins over bad reads, reads that\n'
  printf 'differ become a weak sector'"'"'s copies. \\fBinfo\\fR shows per track what was found.\n'
  printf '.TP\n.BR MFI " (" .mfi )\nMAME floppy images, read only, decoded as SCP.\n'
  printf '.TP\n.BR "gzip and zip" " (" .gz ", " .zip )\n'
  printf 'Any of the above compressed with gzip or stored in a zip archive. An archive that holds\n'
  printf 'several images needs \\fB\\-\\-member\\fR to name one. Nothing is ever written into an archive.\n'
  printf '.PP\n\\fBconvert\\fR and \\fBnew\\fR write DSK, extended DSK, raw, SAD, IMD and HFE (version 1 or 3) files, chosen by\n'
  printf '\\fB\\-\\-to\\fR or by the extension of the output; a target that cannot hold all of an image is\n'
  printf 'refused, after a list of what it would lose, unless \\fB\\-\\-lossy\\fR is given.\n'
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
  printf 'So \\fBls\\fR, \\fBcheck\\fR, \\fBfind\\fR and \\fBdump\\fR given several images exit with the highest of\n'
  printf 'their statuses, each image still reported.\n'
  printf '.TP\n.B 0\nThe command did what was asked: \\fBfind\\fR found the text, \\fBcheck\\fR found nothing to report.\n'
  printf '.TP\n.B 1\nNothing was found: \\fBfind\\fR found no sector holding the text; a file name or pattern matched\n'
  printf 'no file; \\fBdump\\fR was given a side, track, sector or copy the image lacks. Or \\fBcheck\\fR listed findings.\n'
  printf 'A message says what was not found; a command that changes an image then leaves it as it was.\n'
  printf '\\fBcatalog\\fR is done (0) when it wrote the catalogue, even with rows for files it could not\n'
  printf 'read: each such row carries its error. \\fBdupes\\fR exits with 1 when it found no group.\n'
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
  printf 'gunzip \\-c game.dsk.gz | quilvane\\-cli ls /dev/stdin\nquilvane\\-cli get games.zip \\-\\-member disk2.dsk \\(aq*.BAS\\(aq\n'
  printf 'quilvane\\-cli catalog \\-\\-recursive \\-\\-jsonl ~/disks > disks.jsonl\nquilvane\\-cli dupes \\-r ~/disks\n.fi\n'
  printf '.SH CATALOGUE\n'
  printf '\\fBcatalog\\fR writes one row per image (an archive'"'"'s members each one) as the files are read,\n'
  printf 'in the order given, with two SHA\\-256 hashes: the \\fIdisk hash\\fR over every sector'"'"'s ID, size\n'
  printf 'code, status bytes and stored bytes in track order (trailing blank tracks, the creator and the\n'
  printf 'file name left out), and the \\fIfiles hash\\fR over the sorted set of the files'"'"' users, names and\n'
  printf 'contents. Its JSON keys are path, member, container, variant, sides, tracks, format, protection,\n'
  printf 'boot, damaged, damage, creator, file_system, file_count, free_bytes, disk_hash, files_hash, files\n'
  printf 'and error, with numbers as numbers and null for what an image lacks. In a folder only files with\n'
  printf 'an image'"'"'s extension or signature are read. The project'"'"'s docs/CATALOG.md gives the hashes byte\n'
  printf 'for byte.\n'
  printf '.SH SEE ALSO\n.BR quilvane (1),\n.BR dskform (1),\n.BR dsktrans (1),\n.BR cpmls (1)\n'
} > "$out.tmp"
mv "$out.tmp" "$out"
