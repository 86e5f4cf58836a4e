"""Sends text commands to a board and prints each reply.

    python query.py 192.168.16.100 "*IDN?" ":INPUT? BYTE0"
    python query.py 127.0.0.1 --port 10001 --termination CRLF ":OUTPUT BYTE1,170" ":OUTPUT? BYTE1"

A command with "?" is a query; any other is written without waiting for a reply.
"""
import argparse
import sys

import tolvex

TERMINATIONS = {"LF": "\n", "CR": "\r", "CRLF": "\r\n", "EOT": "\x04"}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("address")
    parser.add_argument("commands", nargs="+")
    parser.add_argument("--port", type=int, default=10001)
    parser.add_argument("--termination", choices=TERMINATIONS, default="LF")
    args = parser.parse_args()

    board = tolvex.Board(args.address, args.port, TERMINATIONS[args.termination])
    try:
        for command in args.commands:
            if "?" in command:
                print(f"{command} -> {board.query(command)}")
            else:
                board.write(command)
                print(f"{command} (sent)")
    except tolvex.TolvexError as error:
        print(f"{command} failed: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
