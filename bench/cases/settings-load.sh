# Start-up with a 100 MB Quillbox.ini (the real keys among a million other lines, and the
# viewer's file beside it): quillbox-cli settings, which starts the session and prints what it
# loaded, against awk reading the same file once for the same keys.
bench_prepare() {
    mkdir -p "$1/home" "$1/viewer"
    {
        printf '[GENERAL]\r\nFTPAddress=ftp.example.org\r\nFTPort=2121\r\nUser ID=me@example.org\r\n'
        awk 'BEGIN { pad = sprintf("%080d", 0); for (i = 0; i < 1000000; i++) printf "Note%d=%s\r\n", i, pad }'
        printf 'Debug=0\r\n[VIEWER]\r\nDatabase Path=%s\r\n' "$1/viewer"
    } >"$1/home/Quillbox.ini"
    printf '[general_scp]\r\nlistenport=11112\r\n[query_scu]\r\nq_localAET=VIEWER_AE\r\n' \
        >"$1/viewer/Viewer2.ini"
}
bench_ours() { "$QCLI" --home "$1/home" settings; }
bench_peer() {
    awk -F= '/^\[/ { section = $0 } section ~ /GENERAL/ && $1 ~ /^(FTPAddress|FTPort|User ID|Debug)$/ { print }' \
        "$1/home/Quillbox.ini"
    awk -F= '$1 == "q_localAET" || $1 == "listenport" { print }' "$1/viewer/Viewer2.ini"
}
