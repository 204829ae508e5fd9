# Shared by the server benchmarks: a throwaway password in WORK/password (never on a command
# line of ours), one of the kit's Python servers started in the background with its PID in
# WORK/server.pid, and the port it prints once it listens in WORK/port.

# new_bench_password WORK: writes a fresh throwaway password to WORK/password.
new_bench_password() {
    head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$1/password"
}

# start_port_server WORK NAME COMMAND...: runs COMMAND with its output into a FIFO, so that
# reading the port waits until the server listens.
start_port_server() {
    local work=$1 name=$2
    shift 2
    mkfifo "$work/port.fifo"
    "$@" >"$work/port.fifo" 2>>"$work/server.log" &
    echo $! >"$work/server.pid"
    local port=
    read -r port <"$work/port.fifo" || true
    [ -n "$port" ] || { echo "bench: $name server did not start" >&2; return 1; }
    echo "$port" >"$work/port"
}

# Stops the server that start_port_server started, by its PID.
bench_cleanup() {
    local work=$1
    if [ -s "$work/server.pid" ]; then
        kill "$(cat "$work/server.pid")" 2>/dev/null || true
        wait "$(cat "$work/server.pid")" 2>/dev/null || true
    fi
}
