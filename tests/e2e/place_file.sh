# place_file SOURCE TARGET: puts a file at a system path inside a private
# mount namespace, with a bind mount; write_registration WORK. Sourced by
# run_e2e.sh and the whole-process benchmark; LAYERS names a scratch
# directory for overlays.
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
place_file() {
  source=$1 target=$2
  if [ ! -e "$target" ] && [ ! -L "$target" ]; then
    overlay_dir "$(dirname "$target")" || return 1
    : >"$target" || return 1
  fi
  mount --bind "$source" "$target"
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
