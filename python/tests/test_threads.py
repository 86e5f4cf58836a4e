"""Threads share the library one call at a time, each Board with its own port."""
from __future__ import annotations

import threading

import tolvex

THREADS = 8
QUERIES = 25


def test_eight_threads_on_eight_boards(simulators) -> None:
    # Each board answers with its own value, so a query that went out on
    # another thread's port would come back with a wrong reply.
    sims = [simulators("--input2", str(10 + k), "--board-sequential") for k in range(THREADS)]
    boards = [tolvex.Board("127.0.0.1", sim.port) for sim in sims]
    replies = [[] for _ in range(THREADS)]
    failures = []
    start = threading.Barrier(THREADS)

    def run(k: int) -> None:
        try:
            start.wait()
            for _ in range(QUERIES):
                replies[k].append(boards[k].query(":INPUT? BYTE0"))
                if k % 2:
                    replies[k].append(str(boards[k].read_digital_input()))
        except Exception as error:  # reported below
            failures.append(error)

    threads = [threading.Thread(target=run, args=(k,)) for k in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(120)
    assert failures == []
    for k in range(THREADS):
        per_query = [str(10 + k)] if k % 2 == 0 else [str(10 + k), "0"]
        assert replies[k] == per_query * QUERIES
        assert len(sims[k].received(len(replies[k]))) == len(replies[k])
