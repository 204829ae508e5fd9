# The package build without image compression (the default, CompressImages=None):
# `quillbox-cli pack` of 300 CT slices made as real ones are (anonymized copies, random
# password, zip run, MD5 name) against Info-ZIP `zip -1 -P`, the fastest level a person in a
# hurry would pick, on the same files. Goal: ratio <= 0.5.
source "$QUILLBOX_SOURCE_DIR/bench/lib/scans.sh"

bench_prepare() {
    scan_series "$1/src" 300 ct
    mkdir -p "$1/home"
    printf '[GENERAL]\r\nUser ID=bench@example.org\r\nShowDownloadInfo=True\r\nAutoPass=0\r\nGeneratePass=1\r\n' \
        >"$1/home/Quillbox.ini"
}
bench_ours() {
    rm -f "$1"/home/*.zip
    "$QCLI" --home "$1/home" pack "$1"/src/*.dcm >/dev/null 2>"$1/ours.log"
}
bench_peer() {
    rm -f "$1/peer.zip"
    zip -q -1 -j -P bench-only "$1/peer.zip" "$1"/src/*.dcm
}
