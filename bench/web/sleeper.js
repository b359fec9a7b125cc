// The floor for the pace: a page that only sleeps, waking 50 ms after its previous wake-up
// and counting the wake-ups where the benchmark reads them (window.kevraneBench.count). It
// writes nothing on the page, so the browser has nothing to lay out or paint.
"use strict";

window.kevraneBench = {count: 0};
let timer = 0;

function wake() {
    window.kevraneBench.count += 1;
    timer = setTimeout(wake, 50);
}

document.getElementById("cmdKV").addEventListener("click", () => {
    clearTimeout(timer);
    window.kevraneBench.count = 0;
    wake();
});
