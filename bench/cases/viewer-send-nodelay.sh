# As viewer-send, with the receiver and storescu started with TCP_NODELAY=1: a receiver that
# does not wait on Nagle's algorithm, and the peer at its fastest.
VIEWER_SEND_NODELAY=1
source "$QUILLBOX_SOURCE_DIR/bench/lib/viewer_send.sh"
