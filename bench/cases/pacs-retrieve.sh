# Retrieving one study of 300 CT-like 512x512 images (about 150 MB) from Orthanc by C-GET:
# quillbox-cli retrieve against DCMTK's getscu on the same study. Orthanc listens on all
# interfaces, so it runs in a network namespace of its own (unshare); both sides join it.
pacs_aet=BENCHPACS
station_aet=QUILLBOX

# Runs a command in Orthanc's network namespace (with its user namespace when not root).
in_pacs_net() {
    local pid
    pid=$(cat "$PACS_WORK/orthanc.pid")
    if [ "$(id -u)" = 0 ]; then
        nsenter -t "$pid" -n -- "$@"
    else
        nsenter -t "$pid" -U -n --preserve-credentials -- "$@"
    fi
}

bench_prepare() {
    local work=$1
    export PACS_WORK=$work
    "$QB" make-ct "$work/images" 300
    mkdir -p "$work/orthanc" "$work/home" "$work/ours" "$work/peer"
    cat >"$work/orthanc/orthanc.json" <<JSON
{ "Name": "bench", "StorageDirectory": "$work/orthanc/db", "IndexDirectory": "$work/orthanc/db",
  "HttpPort": 8042, "DicomPort": 4242, "DicomAet": "$pacs_aet", "RemoteAccessAllowed": false,
  "DicomAlwaysAllowStore": true, "DicomCheckCalledAet": true,
  "DicomModalities": { "station": [ "$station_aet", "127.0.0.1", 11112 ] },
  "Plugins": [], "SaveJobs": false }
JSON
    local unshare_args=(-n)
    [ "$(id -u)" = 0 ] || unshare_args=(-r -n)
    unshare "${unshare_args[@]}" bash -c 'ip link set lo up && exec Orthanc "$0"' \
        "$work/orthanc/orthanc.json" >"$work/orthanc/orthanc.log" 2>&1 &
    echo $! >"$work/orthanc.pid"
    for _ in $(seq 200); do
        if in_pacs_net bash -c 'exec 3<>/dev/tcp/127.0.0.1/4242' 2>/dev/null; then break; fi
        sleep 0.05
    done
    in_pacs_net storescu -aet "$station_aet" -aec "$pacs_aet" 127.0.0.1 4242 "$work"/images/*.dcm
    dcmdump +P StudyInstanceUID "$(ls "$work"/images/*.dcm | head -n 1)" |
        sed -e 's/.*\[\(.*\)\].*/\1/' >"$work/study"
    printf '[DICOM]\r\nOwnAETitle=%s\r\n[PACS]\r\nHost=127.0.0.1\r\nPort=4242\r\nAETitle=%s\r\nRetrieve=Get\r\n' \
        "$station_aet" "$pacs_aet" >"$work/home/Quillbox.ini"
}

bench_ours() {
    local work=$1
    export PACS_WORK=$work
    rm -rf "$work/ours"
    in_pacs_net "$QCLI" --home "$work/home" retrieve --out "$work/ours" "$(cat "$work/study")" \
        >/dev/null
}

bench_peer() {
    local work=$1
    export PACS_WORK=$work
    rm -rf "$work/peer" && mkdir -p "$work/peer"
    in_pacs_net getscu -aet "$station_aet" -aec "$pacs_aet" -k QueryRetrieveLevel=STUDY \
        -k StudyInstanceUID="$(cat "$work/study")" -od "$work/peer" 127.0.0.1 4242
}

bench_cleanup() {
    local work=$1
    if [ -s "$work/orthanc.pid" ]; then
        kill "$(cat "$work/orthanc.pid")" 2>/dev/null || true
        wait "$(cat "$work/orthanc.pid")" 2>/dev/null || true
    fi
}
