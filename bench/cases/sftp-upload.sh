# SendFile uploading one package over SFTP to a loopback asyncssh server against
# `curl -T sftp://` of the same file to the same server. The package is QUILLBOX_BENCH_FTP_MB
# MiB (default 200). Goal: ratio <= 1.1.
source "$QUILLBOX_SOURCE_DIR/bench/lib/sftp_server.sh"
ftp_mb=${QUILLBOX_BENCH_FTP_MB:-200}
ftp_user=bench
ftp_name=5eb63bbbe01eeed093cb22bb8f5acdc3

bench_prepare() {
    local work=$1
    mkdir -p "$work/root/upload" "$work/home" "$work/config"
    head -c $((ftp_mb * 1024 * 1024)) /dev/urandom >"$work/package.zip"
    start_bench_sftp_server "$work" "$ftp_user"
}

bench_ours() {
    local work=$1
    rm -f "$work/root/upload/$ftp_name.zip"
    ln -f "$work/package.zip" "$work/home/$ftp_name.zip"
    XDG_CONFIG_HOME="$work/config" "$QB" ftp-upload "$work/home" "$ftp_name" \
        "$(cat "$work/port")" "$ftp_user" "$work/password" upload SFTP
}

bench_peer() {
    local work=$1
    rm -f "$work/root/upload/peer.zip"
    curl -sS --user "$ftp_user:$(cat "$work/password")" --hostpubsha256 "$(host_key_sha256 "$work")" \
        -T "$work/package.zip" "sftp://127.0.0.1:$(cat "$work/port")/~/upload/peer.zip"
}
