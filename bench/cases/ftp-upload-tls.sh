# SendFile uploading one package over explicit TLS (FTPSecurity=ExplicitTrustOnFirstUse) to a
# loopback pyftpdlib that requires TLS for login and data, against `curl --ssl-reqd -T` of
# the same file to the same server. The package is QUILLBOX_BENCH_FTP_MB MiB (default 200).
source "$QUILLBOX_SOURCE_DIR/bench/lib/ftp_server.sh"
ftp_mb=${QUILLBOX_BENCH_FTP_MB:-200}
ftp_user=bench
ftp_name=5eb63bbbe01eeed093cb22bb8f5acdc3

bench_prepare() {
    local work=$1
    mkdir -p "$work/root/upload" "$work/home" "$work/config"
    head -c $((ftp_mb * 1024 * 1024)) /dev/urandom >"$work/package.zip"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
        -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
        -keyout "$work/server.key" -out "$work/server.crt" 2>/dev/null
    cat "$work/server.crt" "$work/server.key" >"$work/server.pem"
    start_bench_ftp_server "$work" "$ftp_user" --tls-cert "$work/server.pem"
}

bench_ours() {
    local work=$1
    rm -f "$work/root/upload/$ftp_name.zip"
    ln -f "$work/package.zip" "$work/home/$ftp_name.zip"
    # The fingerprint trusted on first use goes to a per-user store of the benchmark's own.
    XDG_CONFIG_HOME="$work/config" "$QB" ftp-upload "$work/home" "$ftp_name" \
        "$(cat "$work/port")" "$ftp_user" "$work/password" upload ExplicitTrustOnFirstUse
}

bench_peer() {
    local work=$1
    rm -f "$work/root/upload/peer.zip"
    curl -sS --ssl-reqd --cacert "$work/server.crt" --user "$ftp_user:$(cat "$work/password")" \
        -T "$work/package.zip" "ftp://127.0.0.1:$(cat "$work/port")/upload/peer.zip"
}
