# GetFiles fetching one package over SFTP from OpenSSH's sshd on a loopback port against
# OpenSSH's own `sftp` client getting the same file from the same server, both logging in
# with the same key. The package is QUILLBOX_BENCH_FTP_MB MiB (default 200) of random bytes.
# Goals: wall ratio <= 1.3 and CPU ratio (stderr) <= 1.5.
source "$QUILLBOX_SOURCE_DIR/bench/lib/openssh_server.sh"
ftp_mb=${QUILLBOX_BENCH_FTP_MB:-200}

bench_prepare() {
    local work=$1 user
    user=$(id -un)
    mkdir -p "$work/root/upload/$user/study" "$work/home" "$work/config"
    head -c $((ftp_mb * 1024 * 1024)) /dev/urandom >"$work/root/upload/$user/study/package.zip"
    start_bench_openssh "$work"
    printf '[GENERAL]\r\nTransferProtocol=SFTP\r\nSSHKeyFile=%s\r\n' "$work/client_key" \
        >"$work/home/Quillbox.ini"
    printf 'get upload/%s/study/package.zip %s\n' "$user" "$work/peer.zip" >"$work/batch"
}

bench_ours() {
    local work=$1
    rm -f "$work/home/Downloads/study/package.zip"
    XDG_CONFIG_HOME="$work/config" "$QB" receive-get "$work/home" "$(cat "$work/port")" \
        "$(id -un)" "$work/password" study/package.zip
}

bench_peer() {
    local work=$1
    rm -f "$work/peer.zip"
    bench_sftp "$work" "$work/batch"
}
