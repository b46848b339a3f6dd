# Files and folders put at system paths inside a private mount namespace, for
# the end-to-end and package checks; sourced, with LAYERS naming a folder for
# the overlay layers (made and mounted as a tmpfs on first use).
#
# A file at a path that may not exist. An existing target is covered with a
# bind mount. A missing one needs a mount point; rather than create it on
# the real file system, the directory gets a private overlay (writes land
# in a tmpfs), with the mounts below it carried over.
overlaid=""
overlay_dir() {
  dir=$1
  case " $overlaid " in *" $dir "*) return 0 ;; esac
  name=$(echo "$dir" | tr / _)
  if [ ! -d "$LAYERS" ]; then
    mkdir -p "$LAYERS" && mount -t tmpfs e2e-layers "$LAYERS" || return 1
  fi
  mkdir -p "$LAYERS/upper$name" "$LAYERS/work$name" "$LAYERS/keep$name" || return 1
  mount --rbind "$dir" "$LAYERS/keep$name" || return 1
  submounts=$(awk -v d="$dir/" 'index($5, d) == 1 { print $5 }' /proc/self/mountinfo | sort -u)
  mount -t overlay e2e-overlay \
    -o "lowerdir=$dir,upperdir=$LAYERS/upper$name,workdir=$LAYERS/work$name" "$dir" || return 1
  done_mounts=""
  for m in $submounts; do
    nested=0
    for d in $done_mounts; do
      case "$m" in "$d"/*) nested=1 ;; esac
    done
    [ $nested = 1 ] && continue
    mount --rbind "$LAYERS/keep$name${m#"$dir"}" "$m" || return 1
    done_mounts="$done_mounts $m"
  done
  overlaid="$overlaid $dir"
}
# The nearest folder at or above a path that exists.
existing_ancestor() {
  dir=$1
  while [ ! -d "$dir" ]; do dir=$(dirname "$dir"); done
  echo "$dir"
}
place_file() {
  source=$1 target=$2
  if [ ! -e "$target" ] && [ ! -L "$target" ]; then
    overlay_dir "$(existing_ancestor "$(dirname "$target")")" || return 1
    mkdir -p "$(dirname "$target")" && : >"$target" || return 1
  fi
  mount --bind "$source" "$target"
}
# A folder at a path that may not exist, the same way.
place_dir() {
  source=$1 target=$2
  if [ ! -d "$target" ]; then
    overlay_dir "$(existing_ancestor "$target")" || return 1
    mkdir -p "$target" || return 1
  fi
  mount --bind "$source" "$target"
}
# A path that must not exist inside the namespace: removed from the overlay of
# its folder (the real one keeps it).
hide_path() {
  target=$1
  [ -e "$target" ] || [ -L "$target" ] || return 0
  overlay_dir "$(dirname "$target")" || return 1
  rm -rf "$target"
}
# The machine's own firmware pointers (an EFI system table naming where its
# SMBIOS lies, firmware device files) would send the table discovery past a
# memory image; they are hidden behind the empty folder empty.
hide_firmware_pointers() {
  empty=$1
  mkdir -p "$empty" || return 1
  for d in /sys/firmware/efi /proc/efi /dev/char/mem; do
    # KEEP_EFI=1: the caller put a system table of its own there.
    if [ "$d" = /sys/firmware/efi ] && [ "${KEEP_EFI:-0}" = 1 ]; then continue; fi
    if [ -d "$d" ]; then mount --bind "$empty" "$d" || return 1; fi
  done
}

# write_registration WORK: the registration files of a suite installation
# under WORK (zureg.ini naming suite/zureg.cfg, and the folders it names).
write_registration() {
  mkdir -p "$1/suite" "$1/vardata/.ipc" "$1/install/log" "$1/ferx/ini" || return 1
  printf 'path=%s\n' "$1/suite/zureg.cfg" >"$1/zureg.ini"
  cat >"$1/suite/zureg.cfg" <<CFG
rovazaz.vardatapath=$1/vardata
Instrumentation.installpath=$1/install
ferx.inipath=$1/ferx
CFG
}
