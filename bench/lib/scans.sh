# Shared by the compression benchmarks: a series of slices made as real scans are
# (quillbox-bench make-scans; tests/kit/ScanImages.h says how), made once per version of the
# generator in the build folder and linked (or copied) into each benchmark's folder.

# scan_series TARGET COUNT KIND: TARGET holds the COUNT slices of KIND (ct or mr).
scan_series() {
    local target=$1 count=$2 kind=$3 version cache
    version=$(md5sum "$QUILLBOX_SOURCE_DIR/tests/kit/ScanImages.cpp" | cut -c 1-12)
    cache="$QUILLBOX_BUILD_DIR/bench-scans/$kind-$count-$version"
    if [ ! -f "$cache/complete" ]; then
        rm -rf "$cache"
        "$QB" make-scans "$cache" "$count" "$kind"
        touch "$cache/complete"
    fi
    mkdir -p "$target"
    cp -l "$cache"/*.dcm "$target/" 2>/dev/null || cp "$cache"/*.dcm "$target/"
}

# jpegls_peer_package SOURCE WORK: what a person would do by hand for a package of the same
# bytes as ours: DCMTK's `dcmcjpls` on every slice of SOURCE, as many at a time as there are
# cores, into WORK/peer-jls, then Info-ZIP `zip -0 -P` of those files into WORK/peer.zip.
jpegls_peer_package() {
    local source=$1 work=$2
    rm -rf "$work/peer-jls" "$work/peer.zip"
    mkdir -p "$work/peer-jls"
    (cd "$source" && printf '%s\0' *.dcm |
        xargs -0 -P "$(nproc)" -I {} dcmcjpls +pr {} "$work/peer-jls/{}")
    zip -q -0 -j -P bench-only "$work/peer.zip" "$work"/peer-jls/*.dcm
}
