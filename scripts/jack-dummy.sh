#!/usr/bin/env bash
# Starts or stops a JACK server with the dummy driver, for tests that need real MIDI ports on a
# machine without sound hardware. The server is named, so it never meets a user's own server.
#   jack-dummy.sh start DIR   (writes DIR/jackd.pid and DIR/jackd.log)
#   jack-dummy.sh stop DIR
set -euo pipefail
cmd=${1:?start or stop}
dir=${2:?folder for the pid file}
server=${JACK_DEFAULT_SERVER:-vqx-test}
mkdir -p "$dir"

clean_stale() {
  if ! pgrep -f "jackd -n $server " >/dev/null 2>&1; then
    rm -rf /dev/shm/jack_"${server}"_* /dev/shm/jack_sem.*_"${server}"_* 2>/dev/null || true
  fi
  # With no server at all, the metadata store of killed servers is stale too.
  if ! pgrep -x jackd >/dev/null 2>&1; then
    rm -rf /dev/shm/jack_db-"$(id -u)" 2>/dev/null || true
  fi
}

case "$cmd" in
  start)
    if [ -f "$dir/jackd.pid" ] && kill -0 "$(cat "$dir/jackd.pid")" 2>/dev/null; then
      exit 0
    fi
    # A server of this name that was killed leaves its socket and semaphores behind, and a new
    # server would take them for a running one.
    clean_stale
    # Without real-time scheduling a busy machine makes the server miss cycles, and a client
    # that misses one loses that cycle's MIDI events; use it wherever we are allowed to.
    rt=--no-realtime
    if chrt -f 10 true 2>/dev/null; then rt=--realtime; fi
    JACK_NO_AUDIO_RESERVATION=1 nohup jackd -n "$server" "$rt" -d dummy -r 48000 -p 256 \
      >"$dir/jackd.log" 2>&1 &
    echo $! >"$dir/jackd.pid"
    if ! JACK_DEFAULT_SERVER="$server" jack_wait -w -t 10 >/dev/null 2>&1; then
      echo "jackd did not come up:" >&2
      cat "$dir/jackd.log" >&2
      exit 1
    fi
    ;;
  stop)
    if [ -f "$dir/jackd.pid" ]; then
      pid=$(cat "$dir/jackd.pid")
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
      for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      rm -f "$dir/jackd.pid"
    fi
    clean_stale
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 1
    ;;
esac
