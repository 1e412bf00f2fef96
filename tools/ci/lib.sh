# What the end-to-end scripts share: bounded polls, ending the processes they started, and a
# virtual screen with a window manager. Sourced, never run. The script that sources it defines
# `say MESSAGE` and `fail MESSAGE` (which says why and exits non-zero) and sets `work`, its scratch
# folder.

# until_true TENTHS COMMAND...: runs COMMAND every tenth of a second until it succeeds, at most
# TENTHS times.
until_true() {
  local tenths=$1
  shift
  local i
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# wait_until TENTHS WHAT COMMAND...: until_true, or fail saying what it waited for.
wait_until() {
  local tenths=$1 what=$2
  shift 2
  until_true "$tenths" "$@" || fail "$what"
}

# end_processes PID...: asks each process to end, then waits for each; one that is gone already
# is no fault.
end_processes() {
  local pid
  for pid in "$@"; do kill "$pid" 2>/dev/null || true; done
  for pid in "$@"; do wait "$pid" 2>/dev/null || true; done
}

# start_screen WIDTHxHEIGHT: a virtual screen of that size (exported as DISPLAY) with openbox on
# it, and a private XDG_RUNTIME_DIR and XDG_STATE_HOME under $work; their processes in xvfb_pid
# and wm_pid.
start_screen() {
  export XDG_RUNTIME_DIR="$work/xdg"
  # The windows' places between runs go to a folder of the run's own, never the user's.
  export XDG_STATE_HOME="$work/estado"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  : >"$work/display"
  # Xvfb takes the first free display number and writes it out.
  Xvfb -displayfd 1 -screen 0 "$1x24" -nolisten tcp >"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  wait_until 100 "Xvfb no arranco" screen_number_known
  export DISPLAY=":$(head -1 "$work/display")"
  wait_until 100 "la pantalla $DISPLAY no responde" screen_answers
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  wait_until 100 "openbox no arranco" window_manager_running
  say "pantalla $DISPLAY de $1 con openbox"
}
screen_number_known() { grep -q '^[0-9]' "$work/display"; }
screen_answers() { xdpyinfo >/dev/null 2>&1; }
window_manager_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }

# stop_screen: ends the window manager and the screen that start_screen started.
stop_screen() {
  end_processes ${wm_pid:-} ${xvfb_pid:-}
  wm_pid=""
  xvfb_pid=""
}
