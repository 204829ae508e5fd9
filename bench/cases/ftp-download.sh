# GetFiles fetching one package from a loopback pyftpdlib against `curl -o` of the same file
# from the same server. The package is QUILLBOX_BENCH_FTP_MB MiB (default 200); peak RSS of our
# side must not grow with it.
ftp_mb=${QUILLBOX_BENCH_FTP_MB:-200}
ftp_user=bench

bench_prepare() {
    local work=$1
    mkdir -p "$work/root/upload/$ftp_user/study" "$work/home"
    head -c $((ftp_mb * 1024 * 1024)) /dev/urandom >"$work/root/upload/$ftp_user/study/package.zip"
    head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$work/password"
    # The launcher prints its port once it listens; reading it from a FIFO waits for that.
    mkfifo "$work/port.fifo"
    /usr/bin/python3 "$QUILLBOX_SOURCE_DIR/tests/support/ftp_server.py" --root "$work/root" \
        --user "$ftp_user:$(cat "$work/password")" --log "$work/server.log" \
        >"$work/port.fifo" 2>>"$work/server.log" &
    echo $! >"$work/server.pid"
    local port=
    read -r port <"$work/port.fifo" || true
    [ -n "$port" ] || { echo "ftp-download: server did not start" >&2; return 1; }
    echo "$port" >"$work/port"
}

bench_ours() {
    local work=$1
    rm -f "$work/home/Downloads/study/package.zip"
    "$QB" receive-get "$work/home" "$(cat "$work/port")" "$ftp_user" "$work/password" \
        study/package.zip
}

bench_peer() {
    local work=$1
    rm -f "$work/peer.zip"
    curl -sS --user "$ftp_user:$(cat "$work/password")" -o "$work/peer.zip" \
        "ftp://127.0.0.1:$(cat "$work/port")/upload/$ftp_user/study/package.zip"
}

bench_cleanup() {
    local work=$1
    if [ -s "$work/server.pid" ]; then
        kill "$(cat "$work/server.pid")" 2>/dev/null || true
        wait "$(cat "$work/server.pid")" 2>/dev/null || true
    fi
}
