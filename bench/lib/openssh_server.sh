# Shared by the OpenSSH benchmarks: OpenSSH's own sshd on a free loopback port, started as a
# child that stays in the foreground (-D) with a configuration, host key and client key of its
# own in WORK, serving SFTP (internal-sftp) with WORK/root as the login folder. The account is
# the one running the benchmark; only the key in WORK/client_key logs in. Both sides use that
# key: OpenSSH's `sftp` (the peer) and our SFTP client (SSHKeyFile).

# start_bench_openssh WORK: starts sshd; its port ends up in WORK/port, its PID in
# WORK/server.pid.
start_bench_openssh() {
    local work=$1 port
    port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    echo "$port" >"$work/port"
    ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
    ssh-keygen -q -t ed25519 -N '' -f "$work/client_key"
    cp "$work/client_key.pub" "$work/authorized_keys"
    printf '[127.0.0.1]:%s %s\n' "$port" "$(cut -d' ' -f1,2 "$work/host_key.pub")" \
        >"$work/known_hosts"
    : >"$work/password"
    cat >"$work/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
PidFile none
AuthorizedKeysFile $work/authorized_keys
AllowUsers $(id -un)
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
LogLevel ERROR
Subsystem sftp internal-sftp -d $work/root
CONFIG
    # sshd refuses to start without its privilege separation folder.
    [ -d /run/sshd ] || mkdir -p /run/sshd
    /usr/sbin/sshd -D -e -f "$work/sshd_config" 2>>"$work/server.log" &
    echo $! >"$work/server.pid"
    for _ in $(seq 100); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then return 0; fi
        sleep 0.05
    done
    echo "bench: sshd did not start" >&2
    cat "$work/server.log" >&2
    return 1
}

# bench_sftp WORK BATCH: OpenSSH's sftp client running the commands of BATCH.
bench_sftp() {
    local work=$1 batch=$2
    sftp -q -b "$batch" -i "$work/client_key" -P "$(cat "$work/port")" \
        -o UserKnownHostsFile="$work/known_hosts" -o StrictHostKeyChecking=yes \
        -o IdentitiesOnly=yes -o BatchMode=yes "$(id -un)@127.0.0.1" >/dev/null
}

# Stops sshd by its PID; the connections it served have ended with their runs.
bench_cleanup() {
    local work=$1
    if [ -s "$work/server.pid" ]; then
        kill "$(cat "$work/server.pid")" 2>/dev/null || true
        wait "$(cat "$work/server.pid")" 2>/dev/null || true
    fi
}
