"""Figures of one capture against the simulator's ground truth.

A capture is a list of lines, each (time in ns on CLOCK_MONOTONIC, bytes). A frame is cut
exactly when one line holds exactly its bytes. The offset error of a line compares the time it carries with the moment it stands
for: TARVEL stamps a frame when its gap has run out (last byte + gap), the peer when it read the
frame's first byte.
"""
import bisect
import datetime
import math
import re

TICK_WRAP = 1 << 32


def read_truth(path, line=0):
    """[(first_ns, last_ns, bytes)] of one line (pseudo-terminal) from kline-sim --truth: a pair
    of times for each line, then the bytes as two-digit hex."""
    frames = []
    with open(path) as f:
        for row in f:
            fields = row.split()
            times = [int(x) for x in fields if len(x) > 2]
            if len(times) < 2 * line + 2:
                continue
            frames.append((times[2 * line], times[2 * line + 1], bytes.fromhex(''.join(fields[len(times):]))))
    return frames


def read_tarvel_log(path, origin_tick):
    """Frame lines of a capture log, their offsets turned into CLOCK_MONOTONIC ns."""
    lines = []
    with open(path, 'rb') as f:
        for raw in f.read().split(b'\r\n'):
            text = raw.decode('latin-1')
            if len(text) < 12 or text[12:].startswith(('Open ', 'Close ')):
                continue
            tick = (origin_tick + int(text[:10])) % TICK_WRAP
            lines.append((tick, bytes.fromhex(text[12:])))
    return lines


def unwrap_ticks(lines, near_ns):
    """Millisecond ticks (modulo 2^32) as ns, taking the wrap nearest to `near_ns`."""
    base = (near_ns // 1_000_000) - (near_ns // 1_000_000) % TICK_WRAP
    out = []
    for tick, data in lines:
        ms = base + tick
        if ms - near_ns // 1_000_000 > TICK_WRAP // 2:
            ms -= TICK_WRAP
        out.append((ms * 1_000_000, data))
    return out


STAMP = re.compile(r'^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6}):$')


def read_peer_output(path, realtime_minus_monotonic_ns):
    """jpnevulator --timing-print output: a stamp line, then hex lines (wrapped ones included)."""
    lines = []
    with open(path, errors='replace') as f:
        for row in f:
            row = row.rstrip('\n')
            m = STAMP.match(row)
            if m:
                when = datetime.datetime.strptime(m.group(1), '%Y-%m-%d %H:%M:%S.%f')
                real_ns = int(when.timestamp()) * 1_000_000_000 + when.microsecond * 1000
                lines.append([real_ns - realtime_minus_monotonic_ns, bytearray()])
            elif lines and row.strip():
                hexpart = row.split('\t')[-1]
                lines[-1][1].extend(bytes.fromhex(hexpart))
    return [(t, bytes(b)) for t, b in lines]


def percentile(values, share):
    if not values:
        return float('nan')
    ordered = sorted(values)
    return ordered[max(0, math.ceil(share * len(ordered)) - 1)]


def byte_times(truth):
    """Write time of every byte. kline-sim records a frame's first and last byte; the bench uses
    two-byte frames, so every byte's time is known (a middle byte would get its frame's last)."""
    times = []
    for first, last, data in truth:
        times.extend([first] + [last] * (len(data) - 1))
    return times


def score(truth, lines, stamps_end, gap_ns, frame_margin):
    """Figures of `lines` against what was really written: the frames are the runs of bytes
    between write times more than `gap_ns` apart. Where the writer ran late and moved a pause
    across the gap, that moved frame is the one to cut. frame_margin(i) names the block of truth
    frame i, and so of every frame starting in it."""
    stream = b''.join(f[2] for f in truth)
    got = b''.join(l[1] for l in lines)
    times = byte_times(truth)
    owner = [i for i, f in enumerate(truth) for _ in f[2]]

    expected = [0] + [p for p in range(1, len(times)) if times[p] - times[p - 1] > gap_ns] + [len(times)]
    intended, pos = set(), 0
    for f in truth:
        intended.add((pos, pos + len(f[2])))
        pos += len(f[2])

    cuts, pos, line_spans = {0}, 0, []
    for _, data in lines:
        line_spans.append((pos, pos + len(data)))
        pos += len(data)
        cuts.add(pos)
    sorted_cuts = sorted(cuts)

    exact, moved, wrong = {}, 0, set()
    for a, b in zip(expected, expected[1:]):
        after_start = bisect.bisect_right(sorted_cuts, a)
        split = after_start < len(sorted_cuts) and sorted_cuts[after_start] < b
        ok = a in cuts and b in cuts and not split
        moved += (a, b) not in intended
        if not ok:
            wrong.add(a)
        block = frame_margin(owner[a])
        hits, total = exact.get(block, (0, 0))
        exact[block] = (hits + ok, total + 1)

    errors = []
    for (start, end), (t, _) in zip(line_spans, lines):
        if start >= len(times):
            break
        reference = times[min(end, len(times)) - 1] + gap_ns if stamps_end else times[start]
        errors.append(abs(t - reference) / 1e6)

    return {
        'frame_end': dict(zip(expected, expected[1:])),
        'exact': {m: hits / total for m, (hits, total) in exact.items()},
        'frames': {m: total for m, (hits, total) in exact.items()},
        'moved_by_writer': moved,
        'wrong': wrong,
        'bytes_sent': len(stream),
        'bytes_lost': len(stream) - len(got),
        'content_ok': got == stream,
        'err_p50': percentile(errors, 0.50),
        'err_p99': percentile(errors, 0.99),
        'err_max': max(errors) if errors else float('nan'),
    }


def wrong_at_late_cuts(wrong, frame_end, late_cuts):
    """How many of the frames in `wrong` (named by where they start in the stream) have a read
    that ended at a late wake-up at their bounds: at their first byte, inside them, or after their
    last byte. `late_cuts` are stream positions where such reads ended."""
    cuts = sorted(late_cuts)
    count = 0
    for start in wrong:
        i = bisect.bisect_left(cuts, start)
        count += i < len(cuts) and cuts[i] <= frame_end[start]
    return count
