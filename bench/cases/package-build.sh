# One upload package from 300 CT-like 512x512 16-bit images (about 150 MB): anonymized copies,
# random password, zip run and MD5 name, as `quillbox-cli pack` builds it for the window,
# against Info-ZIP zip with a password on the raw files alone. Goal: ratio <= 0.12 and a peak
# RSS of at most 100 MB for our side.
bench_prepare() {
    "$QB" make-ct "$1/src" 300
    mkdir -p "$1/home"
    printf '[GENERAL]\r\nUser ID=bench@example.org\r\nShowDownloadInfo=True\r\nAutoPass=0\r\nGeneratePass=1\r\n' \
        >"$1/home/Quillbox.ini"
}
bench_ours() {
    rm -f "$1"/home/*.zip
    "$QCLI" --home "$1/home" pack "$1"/src/*.dcm 2>"$1/ours.log"
}
bench_peer() {
    rm -f "$1/peer.zip"
    zip -q -j -P bench-only "$1/peer.zip" "$1"/src/*.dcm
}
