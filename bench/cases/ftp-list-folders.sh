# GetFTPDirectoryContents on a folder of 5,000 folders on a loopback pyftpdlib (listing text,
# local times, new flags) against `curl -X MLSD` of the same folder. Every run starts from an
# empty per-user store, so each one flags and remembers all 5,000 folders. Goal: ratio at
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
    rm -rf "$work/config"
    XDG_CONFIG_HOME="$work/config" "$QB" receive-list "$work/home" "$(cat "$work/port")" \
        "$ftp_user" "$work/password" many/
}

bench_peer() {
    local work=$1
    curl -sS --user "$ftp_user:$(cat "$work/password")" -X MLSD \
        "ftp://127.0.0.1:$(cat "$work/port")/upload/$ftp_user/many/"
}
