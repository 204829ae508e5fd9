# Bytes of the package `quillbox-cli pack` builds with CompressImages=JPEG-LS (anonymized
# copies in lossless JPEG-LS, random password) against Info-ZIP `zip -9 -P` of the same files,
# both in MB (the figures bench/run prints are these, not seconds). The files: 300 CT slices
# of 512 x 512 made as real ones are (quillbox-bench make-scans; tests/kit/ScanImages.h):
# padding outside the reconstruction circle, air around an elliptical trunk with fat, muscle,
# liver, lungs with vessels, spine, aorta and the table, soft edges, and noise of 11 HU drawn
# anew for every slice. package-size-signed runs the same on the signed variant (13 bits
# stored, negative values sign-extended). Goals: ratio <= 0.65; peak RSS of our side (the
# whole package build with JPEG-LS, on stderr) <= 100 MB.
source "$QUILLBOX_SOURCE_DIR/bench/lib/scans.sh"
bench_figure_from_output=1
scan_kind=${scan_kind:-ct}

megabytes() { echo "scale=3; $(stat -c %s "$1") / 1000000" | bc; }

bench_prepare() {
    scan_series "$1/src" 300 "$scan_kind"
    mkdir -p "$1/home"
    printf '[GENERAL]\r\nUser ID=bench@example.org\r\nShowDownloadInfo=True\r\nAutoPass=0\r\nGeneratePass=1\r\nCompressImages=JPEG-LS\r\n' \
        >"$1/home/Quillbox.ini"
}
bench_ours() {
    rm -f "$1"/home/*.zip
    "$QCLI" --home "$1/home" pack "$1"/src/*.dcm >"$1/ours.out" 2>"$1/ours.log"
    megabytes "$(head -n 1 "$1/ours.out")"
}
bench_peer() {
    rm -f "$1/peer.zip"
    zip -q -9 -j -P bench-only "$1/peer.zip" "$1"/src/*.dcm
    megabytes "$1/peer.zip"
}
