# package-size on signed CT slices: Pixel Representation 1, 13 bits stored, negative values
# sign-extended to 16 bits and padding -2000, as many scanners write them. Goal: ratio <= 0.65.
scan_kind=ct-signed
source "$QUILLBOX_SOURCE_DIR/bench/cases/package-size.sh"
