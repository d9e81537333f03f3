"""What needs PyTorch, imported only when used: the iterable data set of a stretch of a seed
table, which DataLoader workers share (exhibgen.table_dataset makes it)."""

from __future__ import annotations

import copy
from collections.abc import Iterator
from typing import Any

import torch.utils.data


class TableDataset(torch.utils.data.IterableDataset):  # type: ignore[misc]
    """count instances of generator's table from its position, batch_size a batch; worker w
    of W takes batches w, w + W, ...; len() is the number of batches."""

    def __init__(self, generator: Any, count: int, batch_size: int) -> None:
        super().__init__()
        self.generator, self.count, self.batch_size = generator, count, batch_size

    def __len__(self) -> int:
        return -(-self.count // self.batch_size)

    def __iter__(self) -> Iterator[Any]:
        info = torch.utils.data.get_worker_info()
        worker, workers = (0, 1) if info is None else (info.id, info.num_workers)
        generator = copy.copy(self.generator)
        start = generator.position
        for batch in range(worker, len(self), workers):
            done = batch * self.batch_size
            generator.seek(start + done)
            yield generator(min(self.batch_size, self.count - done))

    def __repr__(self) -> str:
        return (f"<exhibgen table data set of {self.count} instances from {self.generator!r}, "
                f"batches of {self.batch_size}>")
