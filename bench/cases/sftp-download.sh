# GetFiles fetching one package over SFTP from a loopback asyncssh server against `curl -o`
# of the same file from the same server. The package is QUILLBOX_BENCH_FTP_MB MiB (default
# 200). Goal: ratio <= 1.1.
source "$QUILLBOX_SOURCE_DIR/bench/lib/sftp_server.sh"
ftp_mb=${QUILLBOX_BENCH_FTP_MB:-200}
ftp_user=bench

bench_prepare() {
    local work=$1
    mkdir -p "$work/root/upload/$ftp_user/study" "$work/home" "$work/config"
    head -c $((ftp_mb * 1024 * 1024)) /dev/urandom >"$work/root/upload/$ftp_user/study/package.zip"
    printf '[GENERAL]\r\nTransferProtocol=SFTP\r\n' >"$work/home/Quillbox.ini"
    start_bench_sftp_server "$work" "$ftp_user"
}

bench_ours() {
    local work=$1
    rm -f "$work/home/Downloads/study/package.zip"
    XDG_CONFIG_HOME="$work/config" "$QB" receive-get "$work/home" "$(cat "$work/port")" \
        "$ftp_user" "$work/password" study/package.zip
}

bench_peer() {
    local work=$1
    rm -f "$work/peer.zip"
    curl -sS --user "$ftp_user:$(cat "$work/password")" --hostpubsha256 "$(host_key_sha256 "$work")" \
        -o "$work/peer.zip" "sftp://127.0.0.1:$(cat "$work/port")/~/upload/$ftp_user/study/package.zip"
}
