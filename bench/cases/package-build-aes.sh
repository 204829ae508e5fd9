# The package-build package again (300 CT-like images, about 150 MB), its entries encrypted with
# AES-256 (PackageCipher=AES256), against 7-Zip writing an AES-256 zip of the raw files on two
# threads. Goal: ratio <= 0.5.
bench_prepare() {
    "$QB" make-ct "$1/src" 300
    mkdir -p "$1/home"
    printf '[GENERAL]\r\nUser ID=bench@example.org\r\nShowDownloadInfo=True\r\nAutoPass=0\r\nGeneratePass=1\r\nPackageCipher=AES256\r\n' \
        >"$1/home/Quillbox.ini"
}
bench_ours() {
    rm -f "$1"/home/*.zip
    "$QCLI" --home "$1/home" pack "$1"/src/*.dcm 2>"$1/ours.log"
}
bench_peer() {
    rm -f "$1/peer.zip"
    7z a -tzip -mem=AES256 -mmt=2 -pbench-only "$1/peer.zip" "$1"/src/*.dcm >/dev/null
}
