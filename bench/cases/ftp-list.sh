# GetFTPDirectoryContents on a folder of 5,000 files on a loopback pyftpdlib (listing text,
# local times, new flags) against `curl -X MLSD` of the same folder.
source "$QUILLBOX_SOURCE_DIR/bench/lib/ftp_server.sh"
ftp_user=bench
ftp_entries=${QUILLBOX_BENCH_LIST_ENTRIES:-5000}

bench_prepare() {
    local work=$1
    local folder="$work/root/upload/$ftp_user/big"
    mkdir -p "$folder" "$work/home"
    (cd "$folder" && seq -f '%05g' 1 "$ftp_entries" | sed 's/$/.zip/' | xargs touch)
    start_bench_ftp_server "$work" "$ftp_user"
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
