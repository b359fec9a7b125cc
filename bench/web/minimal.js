// The least page that shows what the calculator shows: two texts replaced a pause apart, the
// pause counted from a clock reading taken after the two updates, as the program's run does.
// Its press starts the count again from 1. The pause is the engine's, which the benchmark gives
// in the address (?pause-ms=N).
"use strict";

const pauseMs = Number(new URLSearchParams(location.search).get("pause-ms"));
if (!(pauseMs > 0)) {
    throw new Error("minimal.html paces itself by ?pause-ms=N");
}

const count = document.getElementById("lblN");
const percent = document.getElementById("lblKVpercent");
const separator = new Intl.NumberFormat(navigator.language).formatToParts(0.5)
    .find((part) => part.type === "decimal").value;
let n = 0;
let total = 0;
let timer = 0;

function generation() {
    n += 1;
    total += 0.5 ** (n - 1) * (n * 0.25) * ((n - 1) / n) * 100;
    count.textContent = String(n);
    const text = total.toFixed(9);
    percent.textContent = text.startsWith("0.") ? separator + text.slice(2)
                                                : text.replace(".", separator);
    timer = setTimeout(generation, pauseMs);
}

document.getElementById("cmdKV").addEventListener("click", () => {
    clearTimeout(timer);
    n = 0;
    total = 0;
    generation();
});
