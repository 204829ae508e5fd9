# The round trip on loopback: one station sends 300 CT slices made as real ones are
# (quillbox-bench make-scans) with CompressImages=JPEG-LS to itself through the address book
# (`quillbox-cli send --to`), then lists its folder (`list`), fetches, unpacks and hands the
# images to its viewer (`get`), against the peer chain that moves the same bytes:
# `dcmcjpls` on both cores, `zip -0 -P`, `curl -T`, `curl -o`, `unzip -P` and `storescu -xt`
# (which offers the viewer the JPEG-LS files as they are). One pyftpdlib serves both; the viewer is DCMTK's storescp with
# +xa (it takes JPEG-LS as it is), already running, for both sides. Goal: ratio <= 0.3.
source "$QUILLBOX_SOURCE_DIR/bench/lib/ftp_server.sh"
source "$QUILLBOX_SOURCE_DIR/bench/lib/scans.sh"
ftp_user=bench@example.org
station_folder=bench_AT_example_org
viewer_aet=BENCHVIEWER

bench_prepare() {
    local work=$1
    scan_series "$work/src" 300 ct
    mkdir -p "$work/root/upload" "$work/home" "$work/viewer" "$work/received"
    start_bench_ftp_server "$work" "$ftp_user"
    local viewer_port
    viewer_port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    echo "$viewer_port" >"$work/viewer_port"
    printf '[general_scp]\r\nlistenport=%s\r\n[query_scu]\r\nq_localAET=%s\r\n' "$viewer_port" \
        "$viewer_aet" >"$work/viewer/Viewer2.ini"
    printf '#!/bin/sh\nexit 0\n' >"$work/viewer/Viewer.exe"
    chmod +x "$work/viewer/Viewer.exe"
    printf '[GENERAL]\r\nFTPAddress=127.0.0.1\r\nFTPort=%s\r\nFTPUploadDir=upload\r\nUser ID=%s\r\nAutoPass=1\r\nShowDownloadInfo=False\r\nShowAddressBook=True\r\nCompressImages=JPEG-LS\r\n[VIEWER]\r\nDatabase Path=%s\r\n' \
        "$(cat "$work/port")" "$ftp_user" "$work/viewer" >"$work/home/Quillbox.ini"
    storescp +xa --aetitle "$viewer_aet" --output-directory "$work/received" "$viewer_port" \
        >"$work/storescp.log" 2>&1 &
    echo $! >"$work/storescp.pid"
    for _ in $(seq 100); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$viewer_port") 2>/dev/null; then return 0; fi
        sleep 0.05
    done
    echo "round-trip: storescp did not start" >&2
    return 1
}

# Each side starts from an empty server folder, no earlier download and an empty viewer.
reset_side() {
    local work=$1
    find "$work/root/upload" -mindepth 1 -delete
    rm -rf "$work/home/Downloads"/* "$work/peer" "$work/peer-jls" "$work/peer.zip" \
        "$work/fetched.zip"
    find "$work/received" -type f -delete
}

bench_ours() {
    local work=$1
    reset_side "$work"
    "$QCLI" --home "$work/home" send --password-stdin --to "$ftp_user" "$work"/src/*.dcm \
        <"$work/password" >"$work/ours.out" 2>"$work/ours.log"
    local package
    package=$("$QCLI" --home "$work/home" list --password-stdin "$station_folder" \
        <"$work/password" 2>>"$work/ours.log" | cut -f 1 | grep '\.zip$' | head -n 1)
    "$QCLI" --home "$work/home" get --password-stdin "$station_folder/$package" \
        <"$work/password" >>"$work/ours.out" 2>>"$work/ours.log"
    [ "$(find "$work/received" -type f | wc -l)" -eq 300 ] ||
        { echo "round-trip: the viewer did not get 300 images" >&2; return 1; }
}

bench_peer() {
    local work=$1
    reset_side "$work"
    local url="ftp://127.0.0.1:$(cat "$work/port")/upload/peer.zip"
    jpegls_peer_package "$work/src" "$work"
    curl -sS --user "$ftp_user:$(cat "$work/password")" -T "$work/peer.zip" "$url"
    curl -sS --user "$ftp_user:$(cat "$work/password")" -o "$work/fetched.zip" "$url"
    unzip -q -P bench-only "$work/fetched.zip" -d "$work/peer"
    storescu -xt -aet Quillbox -aec "$viewer_aet" 127.0.0.1 "$(cat "$work/viewer_port")" \
        "$work"/peer/*.dcm
}

bench_cleanup() {
    local work=$1
    if [ -s "$work/storescp.pid" ]; then
        kill "$(cat "$work/storescp.pid")" 2>/dev/null || true
        wait "$(cat "$work/storescp.pid")" 2>/dev/null || true
    fi
    if [ -s "$work/server.pid" ]; then
        kill "$(cat "$work/server.pid")" 2>/dev/null || true
        wait "$(cat "$work/server.pid")" 2>/dev/null || true
    fi
}
