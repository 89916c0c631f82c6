# Pieces the bench scripts share, sourced once $build is set: the collector and
# the demo site (built when missing), a work directory removed at exit, and the
# demo site started in the background. Defines collector, site_program, work,
# site_pid, stop_site and launch_site.

collector=$build/src/app/novel-collector
site_program=$build/tools/demo_site/novel-demo-site
if [[ ! -x $collector || ! -x $site_program ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target novel-collector novel-demo-site
fi

work=$(mktemp -d)
site_pid=
stop_site() {
  if [[ -n $site_pid ]]; then
    kill "$site_pid" 2>/dev/null || true
    wait "$site_pid" 2>/dev/null || true
    site_pid=
  fi
}
trap 'stop_site; rm -rf "$work"' EXIT

# Starts the demo site with the options given and waits until it prints its
# catalogue's address; sets address and host (127.0.0.1:port).
launch_site() {
  : >"$work/site.out"
  "$site_program" "$@" >"$work/site.out" 2>"$work/site.err" &
  site_pid=$!
  for _ in $(seq 200); do
    [[ -s $work/site.out ]] && break
    sleep 0.05
  done
  address=$(head -n 1 "$work/site.out")
  [[ $address == http*://127.0.0.1:* ]] || { echo "the demo site did not start" >&2; exit 1; }
  host=${address#*://}
  host=${host%%/*}
}
