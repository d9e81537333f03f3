#!/usr/bin/env bash
# Runs the Windows build of exhibgen under Wine, in a private prefix kept
# inside the build folder (never under $HOME).
#
# As a command:
#   scripts/wine-env.sh start BUILD_DIR        make the prefix once, start one
#                                              persistent wineserver, check it
#   scripts/wine-env.sh run BUILD_DIR PROG ARGS...
#                                              run a Windows program there; its
#                                              exit status is passed on
#   scripts/wine-env.sh stop BUILD_DIR         stop that wineserver
# Sourced ('. scripts/wine-env.sh BUILD_DIR'): exports WINEPREFIX and the
# other variables and defines wine_env_start, wine_env_run, wine_env_stop.
#
# Any failure to bring Wine up ends with a message and a non-zero status;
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
  # -all also keeps Debian's launcher from nagging about the 32-bit loader.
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
      wine_env_fail "'$tool' not found (apt-get install wine wine64)" || return 1
  done
  [[ -x /usr/lib/wine/wine64 ]] ||
    wine_env_fail "the 64-bit Wine loader is missing (apt-get install wine64)"
}

# Makes the prefix once. A prefix left half made by an interrupted run has
# no ready marker and is made anew. Serialised by a lock so that parallel
# test processes do not make it twice.
wine_env_make_prefix() {
  [[ -f $WINE_ENV_READY ]] && return 0
  (
    flock 9 || exit 1
    [[ -f $WINE_ENV_READY ]] && exit 0
    wineserver -k >/dev/null 2>&1
    rm -rf "$WINEPREFIX"
    local start=$SECONDS
    if ! wineboot -i </dev/null >"$WINEPREFIX.log" 2>&1; then
      cat "$WINEPREFIX.log" >&2
      wine_env_fail "wineboot failed to make $WINEPREFIX"
      exit 1
    fi
    # Stopping the server writes the registry out completely.
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
    if [[ ! -s $WINEPREFIX/system.reg ]]; then
      cat "$WINEPREFIX.log" >&2
      wine_env_fail "$WINEPREFIX has no registry after wineboot"
      exit 1
    fi
    touch "$WINE_ENV_READY"
    echo "wine-env: made $WINEPREFIX in $((SECONDS - start)) s" >&2
  ) 9>"$WINE_ENV_LOCK"
}

wine_env_start() {
  wine_env_setup "$@" || return 1
  wine_env_check_tools || return 1
  wine_env_make_prefix || return 1
  # One server for the whole test run. Its output goes nowhere, so it never
  # holds a test's pipe open. Status 2 means one is running already.
  wineserver -p </dev/null >/dev/null 2>&1
  local status=$?
  if ((status != 0 && status != 2)); then
    wine_env_fail "wineserver -p failed with status $status"
    return 1
  fi
  # Brings up Wine's own services now, with their output going nowhere,
  # and proves that a program runs.
  local answer
  answer=$(wine cmd.exe /c echo wine-ok </dev/null 2>&1)
  if [[ $answer != *wine-ok* ]]; then
    printf '%s\n' "$answer" >&2
    wine_env_fail "Wine cannot run a program in $WINEPREFIX"
    return 1
  fi
}

wine_env_run() {
  wine_env_setup "$1" || return 1
  shift
  (($# > 0)) || wine_env_fail "run: PROGRAM missing" || return 1
  wine_env_check_tools || return 1
  wine_env_make_prefix || return 1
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
  shift || true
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
