# SendFile uploading one package over SFTP to OpenSSH's sshd on a loopback port against
# OpenSSH's own `sftp` client putting the same file to the same server, both logging in with
# the same key. The package is QUILLBOX_BENCH_FTP_MB MiB (default 200) of random bytes. Goals:
# wall ratio <= 1.3 and CPU ratio (stderr) <= 1.5.
source "$QUILLBOX_SOURCE_DIR/bench/lib/openssh_server.sh"
ftp_mb=${QUILLBOX_BENCH_FTP_MB:-200}
ftp_name=5eb63bbbe01eeed093cb22bb8f5acdc3

bench_prepare() {
    local work=$1
    mkdir -p "$work/root/upload" "$work/home" "$work/config"
    head -c $((ftp_mb * 1024 * 1024)) /dev/urandom >"$work/package.zip"
    start_bench_openssh "$work"
    printf 'put %s upload/peer.zip\n' "$work/package.zip" >"$work/batch"
}

bench_ours() {
    local work=$1
    rm -f "$work/root/upload/$ftp_name.zip"
    ln -f "$work/package.zip" "$work/home/$ftp_name.zip"
    XDG_CONFIG_HOME="$work/config" "$QB" ftp-upload "$work/home" "$ftp_name" \
        "$(cat "$work/port")" "$(id -un)" "$work/password" upload SFTP "$work/client_key"
    cmp -s "$work/package.zip" "$work/root/upload/$ftp_name.zip"
}

bench_peer() {
    local work=$1
    rm -f "$work/root/upload/peer.zip"
    bench_sftp "$work" "$work/batch"
}
