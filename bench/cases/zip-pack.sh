# Packing 300 image files of 512 KiB with a password: clsZip (flat, deflate, PKWARE
# encryption) against Info-ZIP's zip -q -j -P on the same files. Goal: ratio <= 0.7 and a
# peak RSS of at most 50 MB for our side.
bench_prepare() {
    "$QB" zip-bench-data "$1/images" 300 524288
}
bench_ours() {
    rm -f "$1/ours.zip"
    "$QB" zip-pack "$1/ours.zip" "$1/images" Xk3pQa
}
bench_peer() {
    rm -f "$1/peer.zip"
    zip -q -j -P Xk3pQa "$1/peer.zip" "$1"/images/*
}
