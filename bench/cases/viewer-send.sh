# SendToViewer with 300 CT-like images to the stock storescp (no environment set for it),
# against storescu to the same receiver. See bench/lib/viewer_send.sh.
source "$QUILLBOX_SOURCE_DIR/bench/lib/viewer_send.sh"
