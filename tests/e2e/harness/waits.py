"""Waiting for a condition, with a bound."""

import time


def wait_until(condition, timeout, interval=0.1):
    """Calls condition() until it returns something true or timeout seconds
    have passed; returns its last result (false on a timeout). It is called
    at least once."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result or time.monotonic() >= deadline:
            return result
        time.sleep(interval)


def holds_for(condition, seconds, interval=0.1):
    """True when condition() stays true for the whole time."""
    return not wait_until(lambda: not condition(), seconds, interval)
