# Shared by the viewer benchmarks: 300 CT-like 512x512 images (about 150 MB) sent by
# SendToViewer to DCMTK's storescp, against DCMTK's storescu sending the same files to the same
# receiver. The receiver runs already, so the viewer program the session starts only has to be
# there. VIEWER_SEND_NODELAY=1 starts the receiver and storescu with TCP_NODELAY=1 in their
# environment (our side sets its own socket options whatever the environment says).
viewer_aet=BENCHVIEWER

# The environment of the receiver and of storescu: empty for the stock settings.
viewer_send_env() {
    if [ "${VIEWER_SEND_NODELAY:-0}" = 1 ]; then echo TCP_NODELAY=1; fi
}

bench_prepare() {
    local work=$1
    "$QB" make-ct "$work/images" 300
    mkdir -p "$work/viewer" "$work/received" "$work/home"
    port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    echo "$port" >"$work/port"
    printf '[general_scp]\r\nlistenport=%s\r\n[query_scu]\r\nq_localAET=%s\r\n' "$port" \
        "$viewer_aet" >"$work/viewer/Viewer2.ini"
    printf '#!/bin/sh\nexit 0\n' >"$work/viewer/Viewer.exe"
    chmod +x "$work/viewer/Viewer.exe"
    # shellcheck disable=SC2046
    env $(viewer_send_env) storescp --aetitle "$viewer_aet" --output-directory "$work/received" \
        "$port" >"$work/storescp.log" 2>&1 &
    echo $! >"$work/storescp.pid"
    # Wait until it accepts a connection (bounded).
    for _ in $(seq 100); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then return 0; fi
        sleep 0.05
    done
    echo "viewer-send: storescp did not start" >&2
    return 1
}

bench_ours() {
    local work=$1
    "$QB" viewer-send "$work/home" "$work/viewer" "$viewer_aet" "$work/images"
}

bench_peer() {
    local work=$1
    # shellcheck disable=SC2046
    env $(viewer_send_env) storescu -aet Quillbox -aec "$viewer_aet" 127.0.0.1 \
        "$(cat "$work/port")" "$work"/images/*.dcm
}

bench_cleanup() {
    local work=$1
    if [ -s "$work/storescp.pid" ]; then
        kill "$(cat "$work/storescp.pid")" 2>/dev/null || true
        wait "$(cat "$work/storescp.pid")" 2>/dev/null || true
    fi
}
