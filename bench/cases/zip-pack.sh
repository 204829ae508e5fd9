# Packing 300 image files of 512 KiB with a password: clsZip (flat, deflate, PKWARE
# encryption, on every core) against Info-ZIP's zip -q -j -P on the same files. Goal: ratio
# <= 0.2, a peak RSS of at most 100 MB for our side, and the window's events pumped at least
# every 20 ms (the longest wait goes to stderr).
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
