# SendFile uploading one package to a loopback pyftpdlib against `curl -T` of the same file
# to the same server. The package is QUILLBOX_BENCH_FTP_MB MiB (default 200); peak RSS of
# our side must not grow with it.
source "$QUILLBOX_SOURCE_DIR/bench/lib/ftp_server.sh"
ftp_mb=${QUILLBOX_BENCH_FTP_MB:-200}
ftp_user=bench
ftp_name=5eb63bbbe01eeed093cb22bb8f5acdc3

bench_prepare() {
    local work=$1
    mkdir -p "$work/root/upload" "$work/home"
    head -c $((ftp_mb * 1024 * 1024)) /dev/urandom >"$work/package.zip"
    start_bench_ftp_server "$work" "$ftp_user"
}

bench_ours() {
    local work=$1
    # Both sides start from a server without their earlier upload, so neither pays for
    # replacing a big file while the other does not.
    rm -f "$work/root/upload/$ftp_name.zip"
    # SendFile deletes the package it sent: give it a link of its own each run.
    ln -f "$work/package.zip" "$work/home/$ftp_name.zip"
    "$QB" ftp-upload "$work/home" "$ftp_name" "$(cat "$work/port")" "$ftp_user" \
        "$work/password" upload
}

bench_peer() {
    local work=$1
    rm -f "$work/root/upload/peer.zip"
    curl -sS --user "$ftp_user:$(cat "$work/password")" -T "$work/package.zip" \
        "ftp://127.0.0.1:$(cat "$work/port")/upload/peer.zip"
}
