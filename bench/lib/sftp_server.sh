# shellcheck source=port_server.sh
source "$QUILLBOX_SOURCE_DIR/bench/lib/port_server.sh"

# Shared by the SFTP benchmarks: a loopback asyncssh SFTP server serving WORK/root for one
# account whose throwaway password lives in WORK/password (never on a command line of ours),
# with a host key of its own in WORK/host_key. Our side keeps the key in a per-user store
# below WORK; curl is given its fingerprint.

# start_bench_sftp_server WORK USER: starts the server; its port ends up in WORK/port.
start_bench_sftp_server() {
    local work=$1 user=$2
    new_bench_password "$work"
    ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
    start_port_server "$work" SFTP /usr/bin/python3 "$QUILLBOX_SOURCE_DIR/tests/kit/sftp_server.py" \
        --root "$work/root" --host-key "$work/host_key" --user "$user" \
        --password "$(cat "$work/password")"
}

# The host key's SHA-256 as curl --hostpubsha256 takes it (base64, no padding).
host_key_sha256() {
    ssh-keygen -l -E sha256 -f "$1/host_key.pub" | cut -d' ' -f2 | sed 's/^SHA256://'
}
