"""Work spread over threads, results taken in order, stop requests held meanwhile.

The sets generate, check and write their members here.
"""

from __future__ import annotations

import os
from collections import deque
from collections.abc import Callable, Sequence
from concurrent.futures import ThreadPoolExecutor
from typing import Any

from exhibgen import _stops


def default_jobs() -> int:
    """The number of processors this process may run on."""
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


# The memory that the threads of one call of each() may hold at once, and what one of
# them holds for an instance, by its cells: the instance, its bytes in a format, and the
# results that wait their turn.
MEMORY_BUDGET = 2 << 30
_BYTES_PER_CELL = 32


def jobs_within_memory(jobs: int, largest_n: int) -> int:
    """JOBS, or fewer, so that as many threads each holding an instance of LARGEST_N
    exhibitions stay within MEMORY_BUDGET (at least one)."""
    cells = largest_n * largest_n + (largest_n + 1) * (largest_n + 1)
    return max(1, min(jobs, MEMORY_BUDGET // (_BYTES_PER_CELL * cells)))


def each(function: Callable[[Any], Any], items: Sequence[Any], jobs: int,
          done: Callable[[Any, Any], None]) -> None:
    """Calls FUNCTION on every item, in up to JOBS threads, and DONE(item, result) in this
    thread, in the order of ITEMS. An exception, or a stop request, cancels what has not
    started and waits for what has, so that no write is cut short. While threads run, a
    stop request is held back and checked between items (an interrupt that lands inside
    the wait for a result could leave its lock broken), then raised as KeyboardInterrupt."""
    if jobs <= 1 or len(items) <= 1:
        for item in items:
            done(item, function(item))
        return
    pool = ThreadPoolExecutor(max_workers=jobs)
    pending: deque = deque()
    with _stops.held() as stopped:
        try:
            for item in items:
                if stopped:
                    break
                pending.append((item, pool.submit(function, item)))
                if len(pending) >= 4 * jobs:
                    first, future = pending.popleft()
                    done(first, future.result())
            while pending and not stopped:
                first, future = pending.popleft()
                done(first, future.result())
        finally:
            for _, future in pending:
                future.cancel()
            pool.shutdown(wait=True)


