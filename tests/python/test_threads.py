"""The lock is released while the library bleeds: another thread runs."""

import sys
import threading
import time

import numpy as np

import pngbleed
from conftest import sprite_pixels


def test_another_thread_counts_while_a_bleed_runs():
    # With a switch interval of an hour the interpreter never takes the lock
    # from this thread: the counter can only run when this thread gives the
    # lock up itself, and the only call between the two readings is bleed.
    # Nothing here depends on how fast the machine is: without the release
    # the count stays where it was however many bleeds run.
    pixels = sprite_pixels(1024, 1024)
    count = 0
    stop = threading.Event()

    def counter():
        nonlocal count
        while not stop.is_set():
            count += 1
            time.sleep(0.0001)  # gives the lock back, so the main thread runs on

    previous_interval = sys.getswitchinterval()
    sys.setswitchinterval(3600)
    worker = threading.Thread(target=counter)
    try:
        worker.start()
        progress = []
        for _ in range(100):
            before = count
            pngbleed.bleed(pixels, rings="all")
            progress.append(count - before)
            if progress[-1] > 0:
                break
    finally:
        stop.set()
        sys.setswitchinterval(previous_interval)
        worker.join()
    assert progress[-1] > 0, f"the counter did not move during {len(progress)} bleeds"


def test_threads_bleeding_their_own_arrays_give_the_single_thread_result():
    originals = [sprite_pixels(300, 400, dtype, seed=seed) for seed, dtype in enumerate((np.uint8, np.uint16) * 2)]
    expected = [original.copy() for original in originals]
    for pixels in expected:
        pngbleed.bleed(pixels, rings="all")
    arrays = [original.copy() for original in originals]
    threads = [threading.Thread(target=pngbleed.bleed, args=(pixels,), kwargs={"rings": "all"}) for pixels in arrays]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for pixels, wanted in zip(arrays, expected):
        np.testing.assert_array_equal(pixels, wanted)
