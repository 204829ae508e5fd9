# GetFTPDirectoryContents on a folder of 5,000 folders on a loopback pyftpdlib (listing text,
# local times, new flags against the per-user store) against `curl -X MLSD` of the same
# folder. The store lives on from run to run, as on a station that lists its folder again and
# again: the first run remembers all 5,000 folders, the others find them unchanged. With
# QUILLBOX_BENCH_FRESH_STORE=1 every run starts from an empty store instead. Goal: ratio at
# most 1.5.
source "$QUILLBOX_SOURCE_DIR/bench/lib/ftp_server.sh"
ftp_user=bench
ftp_folders=${QUILLBOX_BENCH_LIST_FOLDERS:-5000}

bench_prepare() {
    local work=$1
    local folder="$work/root/upload/$ftp_user/many"
    mkdir -p "$folder" "$work/home"
    (cd "$folder" && seq -f 'study-%05g' 1 "$ftp_folders" | xargs mkdir)
    start_bench_ftp_server "$work" "$ftp_user"
}

bench_ours() {
    local work=$1
    if [ "${QUILLBOX_BENCH_FRESH_STORE:-0}" = 1 ]; then
        rm -rf "$work/config"
    fi
    XDG_CONFIG_HOME="$work/config" "$QB" receive-list "$work/home" "$(cat "$work/port")" \
        "$ftp_user" "$work/password" many/
}

bench_peer() {
    local work=$1
    curl -sS --user "$ftp_user:$(cat "$work/password")" -X MLSD \
        "ftp://127.0.0.1:$(cat "$work/port")/upload/$ftp_user/many/"
}
