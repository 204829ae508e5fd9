#!/usr/bin/python3
"""An HTTP server on loopback for the transfer tests, one that goes silent mid-transfer.

Binds 127.0.0.1 on a port the OS assigns and prints that port as the first line of standard
output. Answers every GET with a body of --size bytes (byte i is i % 251): it sends the
headers and the first half, stays silent for --stall seconds, then sends the rest. Requests
are served side by side. Runs until it is killed.
"""
import argparse
import http.server
import sys
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--size", type=int, required=True)
    parser.add_argument("--stall", type=float, default=1.0)
    args = parser.parse_args()
    body = bytes(i % 251 for i in range(args.size))

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            half = len(body) // 2
            try:
                self.wfile.write(body[:half])
                self.wfile.flush()
                time.sleep(args.stall)
                self.wfile.write(body[half:])
                self.wfile.flush()
            except (BrokenPipeError, ConnectionResetError):
                pass  # the client gave up, as a test may make it

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    sys.stdout.write("%d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
