"""Finds a board's network module by its MAC address and reads the board's
firmware version there.

    python find_module.py 00-80-6D-12-34-56

The query goes to every local IPv4 network of the PC; a network without the
module costs the library's 5 s wait.
"""
import argparse
import sys

import tolvex


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mac", help="six hex pairs joined by '-' or ':'")
    parser.add_argument("--port", type=int, default=10001, help="the board's command port")
    parser.add_argument("--no-version", action="store_true", help="only print the address")
    args = parser.parse_args()

    try:
        address = tolvex.find_ip(args.mac)
    except tolvex.DeviceNotFoundError:
        print(f"no module with MAC {args.mac} answered", file=sys.stderr)
        return 1
    except tolvex.TolvexError as error:
        print(f"search failed: {error}", file=sys.stderr)
        return 1
    print(f"{args.mac} is at {address}")
    if not args.no_version:
        try:
            print(f"firmware: {tolvex.Board(address, args.port).firmware_version()}")
        except tolvex.TolvexError as error:
            print(f"no board answers at {address}:{args.port}: {error}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
