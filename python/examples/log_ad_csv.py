"""Logs AD channels in volts to a CSV file, one row per reading.

    python log_ad_csv.py 192.168.16.100 readings.csv --channels 4 --count 60 --interval 1
"""
import argparse
import csv
import sys
import time
from datetime import datetime, timezone

import tolvex


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("address")
    parser.add_argument("output", help="CSV file to write")
    parser.add_argument("--port", type=int, default=10001)
    parser.add_argument("--channels", type=int, default=8, help="channels 1 to N (default 8)")
    parser.add_argument("--count", type=int, default=10, help="number of readings (default 10)")
    parser.add_argument("--interval", type=float, default=1.0, help="seconds between readings (default 1)")
    parser.add_argument("--range", type=int, default=0, choices=sorted(tolvex.AD_RANGES),
                        help="0: +-10 V, 1: +-5 V, 2: 0..10 V, 3: 0..5 V (default 0)")
    args = parser.parse_args()

    board = tolvex.Board(args.address, args.port)
    try:
        board.set_ad_range(args.range)
        with open(args.output, "w", newline="") as f:
            writer = csv.writer(f)
            writer.writerow(["time"] + [f"ch{k}_V" for k in range(1, args.channels + 1)])
            for n in range(args.count):
                volts = board.read_ad_channels(args.channels)
                stamp = datetime.now(timezone.utc).isoformat(timespec="milliseconds")
                writer.writerow([stamp] + [f"{v:.4f}" for v in volts])
                if n + 1 < args.count:
                    time.sleep(args.interval)
    except tolvex.TolvexError as error:
        print(f"AD logging failed: {error}", file=sys.stderr)
        return 1
    print(f"{args.count} readings of {args.channels} channels written to {args.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
