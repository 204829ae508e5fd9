# Shared by the SFTP benchmarks: a loopback asyncssh SFTP server serving WORK/root for one
# account whose throwaway password lives in WORK/password (never on a command line of ours),
# with a host key of its own in WORK/host_key. Our side keeps the key in a per-user store
# below WORK; curl is given its fingerprint.

# start_bench_sftp_server WORK USER: starts the server; its port ends up in WORK/port.
start_bench_sftp_server() {
    local work=$1 user=$2
    head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$work/password"
    ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
    mkfifo "$work/port.fifo"
    /usr/bin/python3 "$QUILLBOX_SOURCE_DIR/tests/kit/sftp_server.py" --root "$work/root" \
        --host-key "$work/host_key" --user "$user" --password "$(cat "$work/password")" \
        >"$work/port.fifo" 2>>"$work/server.log" &
    echo $! >"$work/server.pid"
    local port=
    read -r port <"$work/port.fifo" || true
    [ -n "$port" ] || { echo "bench: SFTP server did not start" >&2; return 1; }
    echo "$port" >"$work/port"
}

# Stops the server that start_bench_sftp_server started, by its PID.
bench_cleanup() {
    local work=$1
    if [ -s "$work/server.pid" ]; then
        kill "$(cat "$work/server.pid")" 2>/dev/null || true
        wait "$(cat "$work/server.pid")" 2>/dev/null || true
    fi
}

# The host key's SHA-256 as curl --hostpubsha256 takes it (base64, no padding).
host_key_sha256() {
    ssh-keygen -l -E sha256 -f "$1/host_key.pub" | cut -d' ' -f2 | sed 's/^SHA256://'
}
