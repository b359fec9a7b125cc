"""The traces that the benchmark's programs write (bench/bench_trace.h), read while they grow."""


class TraceReader:
    """Follows a trace file as it grows; lines are (stamp, event, fields)."""

    def __init__(self, path):
        self.path = path
        self.events = []
        self._offset = 0
        self._partial = ""

    def read(self):
        """The events so far. The writer maps a longer file and fills it in order, so what has
        been written ends at the first NUL byte."""
        try:
            with open(self.path, "rb") as trace:
                trace.seek(self._offset)
                chunks = []
                while True:
                    chunk = trace.read(1 << 16)
                    end = chunk.find(b"\0")
                    if end >= 0:
                        chunks.append(chunk[:end])
                        break
                    chunks.append(chunk)
                    if len(chunk) < 1 << 16:
                        break
        except FileNotFoundError:
            return self.events
        text = b"".join(chunks)
        self._offset += len(text)
        lines = (self._partial + text.decode()).split("\n")
        self._partial = lines.pop()
        for line in lines:
            stamp, event, *fields = line.split()
            self.events.append((int(stamp), event, fields))
        return self.events

    def stamps(self, event, after=0, before=None):
        return [stamp for stamp, kind, _ in self.read()
                if kind == event and stamp >= after and (before is None or stamp < before)]
