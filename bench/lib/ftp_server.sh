# shellcheck source=port_server.sh
source "$QUILLBOX_SOURCE_DIR/bench/lib/port_server.sh"

# Shared by the FTP benchmarks: a loopback pyftpdlib serving WORK/root for one account whose
# throwaway password lives in WORK/password (never on a command line of ours).

# start_bench_ftp_server WORK USER [SERVER-OPTION...]: starts the server; its port ends up in
# WORK/port.
start_bench_ftp_server() {
    local work=$1 user=$2
    shift 2
    new_bench_password "$work"
    start_port_server "$work" FTP /usr/bin/python3 "$QUILLBOX_SOURCE_DIR/tests/kit/ftp_server.py" \
        --root "$work/root" --user "$user:$(cat "$work/password")" --log "$work/server.log" "$@"
}
