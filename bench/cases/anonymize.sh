# Anonymizing 300 CT-like 512x512 16-bit images into copies, against DCMTK's dcmodify making
# a comparable edit (the same attributes set or emptied, private attributes erased, a new
# SOP Instance UID) of copies of them.
bench_prepare() {
    "$QB" make-ct "$1/src" 300
    mkdir -p "$1/home"
}
bench_ours() {
    rm -rf "$1/anon"
    "$QCLI" --home "$1/home" anonymize --out "$1/anon" "$1"/src/*.dcm 2>"$1/ours.log"
}
bench_peer() {
    rm -rf "$1/peer"
    mkdir "$1/peer"
    cp "$1"/src/*.dcm "$1/peer/"
    local edits=()
    for tag in 0020,000D 0020,000E 0008,0050 0008,0020 0008,0021 0008,0022 0008,0023 \
        0010,0010 0010,0020 0010,0030 0008,0030; do
        edits+=(-i "($tag)=12345678")
    done
    for tag in 0008,0012 0008,0080 0008,0090 0008,1040 0008,1060 0008,1070 0010,4000 \
        0032,1032 0032,1033; do
        edits+=(-i "($tag)=")
    done
    dcmodify -nb -q -ep -gin "${edits[@]}" "$1"/peer/*.dcm
}
