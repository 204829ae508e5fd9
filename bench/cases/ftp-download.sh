# GetFiles fetching one package from a loopback pyftpdlib against `curl -o` of the same file
# from the same server. The package is QUILLBOX_BENCH_FTP_MB MiB (default 200); peak RSS of our
# side must not grow with it.
source "$QUILLBOX_SOURCE_DIR/bench/lib/ftp_server.sh"
ftp_mb=${QUILLBOX_BENCH_FTP_MB:-200}
ftp_user=bench

bench_prepare() {
    local work=$1
    mkdir -p "$work/root/upload/$ftp_user/study" "$work/home"
    head -c $((ftp_mb * 1024 * 1024)) /dev/urandom >"$work/root/upload/$ftp_user/study/package.zip"
    start_bench_ftp_server "$work" "$ftp_user"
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
