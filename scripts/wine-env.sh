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
#   scripts/wine-env.sh check BUILD_DIR   fail unless the server of 'start'
#                                         still runs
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
  # Wine's own errors only, on the program's standard error, where a failed
  # test shows them: no run of the suites gives one. A leading -all also keeps
  # Debian's launcher from asking for the 32-bit loader.
  export WINEDEBUG=-all,err+all
  # No desktop menu entries under $HOME, no .NET or HTML engine prompts.
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
  WINE_ENV_READY="$WINEPREFIX/.exhibgen-ready"
  WINE_ENV_LOCK="$build_dir/wine-prefix.lock"
  WINE_ENV_SERVER="$build_dir/wine-prefix.server"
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
  wine_env_prove
}

# Starts Wine's own services by running one program, with nothing but a
# file open, and checks its answer.
wine_env_prove() {
  local answer="$WINEPREFIX.start.log"
  wine_env_detached wine cmd.exe /c echo wine-ok </dev/null >"$answer" 2>&1
  grep -q wine-ok "$answer" && return 0
  cat "$answer" >&2
  wine_env_fail "Wine cannot run a program in $WINEPREFIX"
}

# The process id of the prefix's server, if one runs. A server works in
# its own folder, named server-DEV-INODE after the prefix's device and
# inode in hexadecimal, in a folder of its user under /tmp.
wine_env_server_pid() {
  local device inode folder pid
  read -r device inode < <(stat -c '%d %i' "$WINEPREFIX" 2>/dev/null) || return 0
  printf -v folder '/server-%x-%x' "$device" "$inode"
  for pid in $(pgrep -x 'wineserver(64)?'); do
    if [[ $(readlink "/proc/$pid/cwd" 2>/dev/null) == *"$folder" ]]; then
      echo "$pid"
      return 0
    fi
  done
}

# The process id of the prefix's server once it shows, waiting up to ten
# seconds for it: on a loaded machine the server may take a moment to be
# seen in its folder. Nothing when none shows.
wine_env_await_server() {
  local tries pid
  for ((tries = 0; tries < 100; tries++)); do
    pid=$(wine_env_server_pid)
    if [[ -n $pid ]]; then
      echo "$pid"
      return 0
    fi
    sleep 0.1
  done
}

# Ends the prefix's server, if one runs, and waits until it has ended:
# 'wineserver -k' alone may return while a server it had to kill still
# holds the prefix.
wine_env_end_server() {
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
}

# Starts a server that stays until 'stop', and no other: a server that is
# already there, or one that is still ending, would leave the programs to
# the servers that Wine starts on its own, which end with their last
# program (Debian starts them with -p0). Every program would then start
# while the server of the one before it ends, and under load Wine gives up
# ("a wine server seems to be running, but I cannot connect to it") with
# status 1. Records the server's process id for 'check'.
# REQUIRES: the lock is held.
wine_env_serve_persistent() {
  local attempt status pid
  rm -f "$WINE_ENV_SERVER"
  for attempt in 1 2 3; do
    wine_env_end_server
    wine_env_detached wineserver -p </dev/null >/dev/null 2>&1
    status=$?
    # 2: another server took the prefix in between; end that one too.
    ((status == 2)) && continue
    ((status == 0)) || wine_env_fail "wineserver -p failed with status $status" || return 1
    pid=$(wine_env_await_server)
    # A server that ended as it started is started again, as one that lost
    # the prefix to another is.
    [[ -n $pid ]] || continue
    echo "$pid" >"$WINE_ENV_SERVER"
    wine_env_prove
    return
  done
  wine_env_fail "no server of $WINEPREFIX lasted: each ended as it started, or another took it"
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
  # one; it is replaced by one that stays.
  wine_env_locked wine_env_start_locked
}

wine_env_start_locked() {
  wine_env_make_prefix && wine_env_serve_persistent
}

# Fails, with a message, unless the server that 'start' started still runs.
wine_env_check() {
  wine_env_setup "$@" || return 1
  local started running
  started=$(cat "$WINE_ENV_SERVER" 2>/dev/null)
  [[ -n $started ]] || wine_env_fail "no server was started for $WINEPREFIX" || return 1
  running=$(wine_env_server_pid)
  [[ $running == "$started" ]] ||
    wine_env_fail "the server started for $WINEPREFIX (process $started) has ended;" \
      "the programs since ran on servers that end with their last program" ||
    return 1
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
  rm -f "$WINE_ENV_SERVER"
  wine_env_end_server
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
    check) wine_env_check "$@" ;;
    run) wine_env_run "$@" ;;
    *)
      echo "usage: $0 start|check|stop BUILD_DIR | run BUILD_DIR PROGRAM [ARG...]" >&2
      exit 2
      ;;
  esac
fi
