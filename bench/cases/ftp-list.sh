# GetFTPDirectoryContents on a folder of 5,000 files on a loopback pyftpdlib (listing text,
# local times, new flags) against `curl -X MLSD` of the same folder.
ftp_user=bench
ftp_entries=${QUILLBOX_BENCH_LIST_ENTRIES:-5000}

bench_prepare() {
    local work=$1
    local folder="$work/root/upload/$ftp_user/big"
    mkdir -p "$folder" "$work/home"
    (cd "$folder" && seq -f '%05g' 1 "$ftp_entries" | sed 's/$/.zip/' | xargs touch)
    head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$work/password"
    mkfifo "$work/port.fifo"
    /usr/bin/python3 "$QUILLBOX_SOURCE_DIR/tests/support/ftp_server.py" --root "$work/root" \
        --user "$ftp_user:$(cat "$work/password")" --log "$work/server.log" \
        >"$work/port.fifo" 2>>"$work/server.log" &
    echo $! >"$work/server.pid"
    local port=
    read -r port <"$work/port.fifo" || true
    [ -n "$port" ] || { echo "ftp-list: server did not start" >&2; return 1; }
    echo "$port" >"$work/port"
}

bench_ours() {
    local work=$1
    XDG_CONFIG_HOME="$work/config" "$QB" receive-list "$work/home" "$(cat "$work/port")" \
        "$ftp_user" "$work/password" big/
}

bench_peer() {
    local work=$1
    curl -sS --user "$ftp_user:$(cat "$work/password")" -X MLSD \
        "ftp://127.0.0.1:$(cat "$work/port")/upload/$ftp_user/big/"
}

bench_cleanup() {
    local work=$1
    if [ -s "$work/server.pid" ]; then
        kill "$(cat "$work/server.pid")" 2>/dev/null || true
        wait "$(cat "$work/server.pid")" 2>/dev/null || true
    fi
}
