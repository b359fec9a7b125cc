"""The figures' statistics, a figure set against its floor, and whether it met its target."""

import statistics

from . import Failure, ms


def median(values):
    values = [value for value in values if value is not None]
    return statistics.median(values) if values else None


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def pace(stamps):
    """The pace of the generations that started at STAMPS: their rate, and their lengths in ms."""
    intervals = [ms(b - a) for a, b in zip(stamps, stamps[1:])]
    if len(intervals) < 10:
        raise Failure(f"only {len(stamps)} generations shown during the run")
    mean = statistics.fmean(intervals)
    return {"pace_mean": mean, "generations_per_s": 1000 / mean, "pace_min": min(intervals),
            "pace_p1": percentile(intervals, 0.01), "pace_p99": percentile(intervals, 0.99)}


def ident(value):
    return value


def percent(value):
    return 100 * value


def kib_to_mib(value):
    return value / 1024


class Row:
    """One figure: the floor it is set against, how it prints, and its target.

    `judge(v, f, r, m)` takes the program's median, the floor's median, the median of the
    per-round comparisons (ratio, or difference for `difference` rows) and every variant's
    median; a driver may give a judge of its own meaning (a display's targets). A `sampled`
    figure is many short samples a round (start-ups, single clicks, closes), whose spread is
    wide: it is compared as the medians of all its samples in the invocation, which is steadier
    than the median of the per-round medians and as fair, since the rounds interleave the
    programs."""

    def __init__(self, key, label, floor, form, convert=ident, judge=None, target="",
                 difference=False, inverse=False, sampled=False, displays=("X11", "Wayland"),
                 name=None):
        self.key, self.label, self.floor, self.form = key, label, floor, form
        self.name = name or key
        self.convert, self.judge, self.target = convert, judge, target
        self.difference, self.inverse, self.sampled = difference, inverse, sampled
        self.displays = displays


def pooled(values):
    """Per-round values, or for sampled figures the per-round lists flattened."""
    if values and isinstance(values[0], list):
        return [value for round_values in values for value in round_values]
    return values


def compare(row, program, floor):
    """The program against its floor: the median of the per-round comparisons, or for sampled
    figures the comparison of the pooled medians."""
    if row.sampled:
        program, floor = [median(pooled(program))], [median(pooled(floor))]
    pairs = [(p, f) for p, f in zip(program, floor) if p is not None and f is not None]
    if row.difference:
        values = [p - f for p, f in pairs]
    elif row.inverse:
        values = [f / p for p, f in pairs if p]
    else:
        values = [p / f for p, f in pairs if f]
    return median(values)


def format_comparison(row, value):
    if value is None:
        return ""
    if row.difference:
        return f"{value:+.3f} ms"
    return f"{value:.3f}x" if value < 10 else f"{value:.0f}x"


def cell(row, values):
    value = median(pooled(values))
    return "" if value is None else row.form.format(value)
