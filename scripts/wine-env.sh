#!/usr/bin/env bash
# Runs the Windows build of exhibgen under Wine, in a private prefix kept
# inside the build folder (never under $HOME).
#
# As a command:
#   scripts/wine-env.sh start BUILD_DIR   make the prefix once, start one
#                                         wineserver that stays until 'stop',
#                                         and prove that a program runs
#   scripts/wine-env.sh run BUILD_DIR PROGRAM [ARG...]
#                                         run a Windows program there and
#                                         pass on its exit status; without
#                                         'start' first it brings up a
#                                         server that ends 30 s after use
#                                         (the test launcher of the preset
#                                         windows-library)
#   scripts/wine-env.sh stop BUILD_DIR    stop the server
# Sourced ('. scripts/wine-env.sh BUILD_DIR'): exports WINEPREFIX and the
# other variables and defines the same steps as shell functions.
#
# Every failure to bring Wine up ends with a message and a non-zero status;
# nothing is ever skipped.

wine_env_fail() {
  echo "wine-env: $*" >&2
  return 1
}

# Sets the environment for BUILD_DIR.
wine_env_setup() {
  local build_dir=${1:-}
  [[ -n $build_dir ]] || wine_env_fail "BUILD_DIR missing" || return 1
  mkdir -p "$build_dir" || wine_env_fail "cannot create $build_dir" || return 1
  build_dir=$(cd "$build_dir" && pwd) || return 1
  export WINEPREFIX="$build_dir/wine-prefix"
  export WINEARCH=win64
  # -all also keeps Debian's launcher from asking for the 32-bit loader.
  export WINEDEBUG=-all
  # No desktop menu entries under $HOME, no .NET or HTML engine prompts.
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
  WINE_ENV_READY="$WINEPREFIX/.exhibgen-ready"
  WINE_ENV_LOCK="$build_dir/wine-prefix.lock"
}

wine_env_check_tools() {
  local tool
  for tool in wine wineserver wineboot flock; do
    command -v "$tool" >/dev/null ||
      wine_env_fail "'$tool' not found (apt-get install wine wine64)" ||
      return 1
  done
  [[ -x /usr/lib/wine/wine64 ]] ||
    wine_env_fail "the 64-bit Wine loader is missing (apt-get install wine64)"
}

# Runs a command with no open file but the standard ones. Wine's server
# and its services outlive the program that starts them and keep what it
# had open, which would hold a caller's pipe (a test's output, CI's log)
# open until they end.
wine_env_detached() {
  (
    local fd
    for fd in /proc/self/fd/*; do
      fd=${fd##*/}
      ((fd > 2)) && eval "exec $fd>&-" 2>/dev/null
    done
    exec "$@"
  )
}

# Makes the prefix if it is not complete. A prefix left half made by an
# interrupted run has no ready marker and is made anew.
# REQUIRES: the lock is held.
wine_env_make_prefix() {
  [[ -f $WINE_ENV_READY ]] && return 0
  wineserver -k >/dev/null 2>&1
  rm -rf "$WINEPREFIX"
  local start=$SECONDS log="$WINEPREFIX.log"
  if ! wine_env_detached wineboot -i </dev/null >"$log" 2>&1; then
    cat "$log" >&2
    wine_env_fail "wineboot failed to make $WINEPREFIX"
    return 1
  fi
  # Stopping the server writes the registry out completely.
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  if [[ ! -s $WINEPREFIX/system.reg ]]; then
    cat "$log" >&2
    wine_env_fail "$WINEPREFIX has no registry after wineboot"
    return 1
  fi
  touch "$WINE_ENV_READY"
  echo "wine-env: made $WINEPREFIX in $((SECONDS - start)) s" >&2
}

# Starts a wineserver with the given -p option unless one runs already,
# then starts Wine's own services by running one program, with nothing
# but a file open, and checks its answer.
# REQUIRES: the lock is held.
wine_env_serve() {
  local persistence=$1 status
  wine_env_detached wineserver "$persistence" </dev/null >/dev/null 2>&1
  status=$?
  ((status == 2)) && return 0
  ((status == 0)) ||
    wine_env_fail "wineserver $persistence failed with status $status" ||
    return 1
  local answer="$WINEPREFIX.start.log"
  wine_env_detached wine cmd.exe /c echo wine-ok </dev/null >"$answer" 2>&1
  grep -q wine-ok "$answer" && return 0
  cat "$answer" >&2
  wine_env_fail "Wine cannot run a program in $WINEPREFIX"
}

# Runs "$@" while holding the prefix lock, so that parallel test processes
# neither make the prefix twice nor start two servers.
wine_env_locked() {
  (
    flock 9 || wine_env_fail "cannot lock $WINE_ENV_LOCK" || exit 1
    "$@"
  ) 9>"$WINE_ENV_LOCK"
}

wine_env_prepare() {
  wine_env_make_prefix && wine_env_serve "$1"
}

wine_env_start() {
  wine_env_setup "$@" || return 1
  wine_env_check_tools || return 1
  # A server left by earlier runs may end on its own in the middle of this
  # one; replace it with one that stays.
  [[ -d $WINEPREFIX ]] && wineserver -k >/dev/null 2>&1
  wine_env_locked wine_env_prepare -p
}

wine_env_run() {
  wine_env_setup "${1:-}" || return 1
  shift
  (($# > 0)) || wine_env_fail "run: PROGRAM missing" || return 1
  wine_env_check_tools || return 1
  wine_env_locked wine_env_prepare -p30 || return 1
  wine "$@"
}

wine_env_stop() {
  wine_env_setup "$@" || return 1
  [[ -d $WINEPREFIX ]] || return 0
  # Status 1 only says that no server was running.
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  return 0
}

if [[ ${BASH_SOURCE[0]} != "$0" ]]; then
  wine_env_setup "$@"
else
  command=${1:-}
  shift
  case $command in
    start) wine_env_start "$@" ;;
    stop) wine_env_stop "$@" ;;
    run) wine_env_run "$@" ;;
    *)
      echo "usage: $0 start|stop BUILD_DIR | run BUILD_DIR PROGRAM [ARG...]" >&2
      exit 2
      ;;
  esac
fi
