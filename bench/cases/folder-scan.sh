# Free file mode reading a folder: 10,000 small images in nested folders found by content and
# their headers read, against finding them by name and dumping one attribute with dcmdump.
# Goal: ratio at most 0.5.
bench_prepare() { "$QB" make-tree "$1/tree" 10000; }
bench_ours() { "$QB" folder-scan "$1/tree"; }
bench_peer() { find "$1/tree" -name '*.dcm' -print0 | xargs -0 dcmdump +P PatientID >/dev/null; }
