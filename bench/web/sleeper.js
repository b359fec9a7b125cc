// The floor for the pace: a page that only sleeps, waking a pause after its previous wake-up
// and counting the wake-ups where the benchmark reads them (window.kevraneBench.count). It
// writes nothing on the page, so the browser has nothing to lay out or paint. The pause is the
// engine's, which the benchmark gives in the address (?pause-ms=N).
"use strict";

const pauseMs = Number(new URLSearchParams(location.search).get("pause-ms"));
if (!(pauseMs > 0)) {
    throw new Error("sleeper.html paces itself by ?pause-ms=N");
}

window.kevraneBench = {count: 0};
let timer = 0;

function wake() {
    window.kevraneBench.count += 1;
    timer = setTimeout(wake, pauseMs);
}

document.getElementById("cmdKV").addEventListener("click", () => {
    clearTimeout(timer);
    window.kevraneBench.count = 0;
    wake();
});
