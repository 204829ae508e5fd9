# MD5 of a 1 GiB file: MD5File against md5sum on the same file.
bench_prepare() {
    head -c $((1024 * 1024 * 1024)) /dev/urandom >"$1/data.bin"
}
bench_ours() { "$QB" md5file "$1/data.bin"; }
bench_peer() { md5sum "$1/data.bin"; }
