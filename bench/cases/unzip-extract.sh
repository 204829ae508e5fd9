# Extracting the package of zip-pack (300 image files of 512 KiB, encrypted): clsUnzip
# against Info-ZIP's unzip -P on the same archive. Goal: ratio <= 1.2.
bench_prepare() {
    "$QB" zip-bench-data "$1/images" 300 524288
    "$QB" zip-pack "$1/package.zip" "$1/images" Xk3pQa
}
bench_ours() {
    rm -rf "$1/ours"
    "$QB" unzip-extract "$1/package.zip" "$1/ours" Xk3pQa
}
bench_peer() {
    rm -rf "$1/peer"
    unzip -q -P Xk3pQa "$1/package.zip" -d "$1/peer"
}
