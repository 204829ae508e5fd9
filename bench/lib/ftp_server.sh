# Shared by the FTP benchmarks: a loopback pyftpdlib serving WORK/root for one account whose
# throwaway password lives in WORK/password (never on a command line of ours).

# start_bench_ftp_server WORK USER: starts the server; its port ends up in WORK/port.
start_bench_ftp_server() {
    local work=$1 user=$2
    head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$work/password"
    # The launcher prints its port once it listens; reading it from a FIFO waits for that.
    mkfifo "$work/port.fifo"
    /usr/bin/python3 "$QUILLBOX_SOURCE_DIR/tests/kit/ftp_server.py" --root "$work/root" \
        --user "$user:$(cat "$work/password")" --log "$work/server.log" \
        >"$work/port.fifo" 2>>"$work/server.log" &
    echo $! >"$work/server.pid"
    local port=
    read -r port <"$work/port.fifo" || true
    [ -n "$port" ] || { echo "bench: FTP server did not start" >&2; return 1; }
    echo "$port" >"$work/port"
}

# Stops the server that start_bench_ftp_server started, by its PID.
bench_cleanup() {
    local work=$1
    if [ -s "$work/server.pid" ]; then
        kill "$(cat "$work/server.pid")" 2>/dev/null || true
        wait "$(cat "$work/server.pid")" 2>/dev/null || true
    fi
}
