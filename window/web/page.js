// The page's script: it queues what the user and the browser do, writes the texts and places
// the module asks for, and loads the module and starts its main. It never calls into the module
// after that: the module takes each event from the queue inside its own wait (webadapters.h).
//
// What the page offers to its tests (and keeps from one version to the next):
// - index.html holds the window: <main id="KVform">, whose six controls are the elements with
//   the ids cmdKV (a <button>), Label1, Label2, Label3, lblN and lblKVpercent; the page's title
//   is the window's.
// - A run-time error shows its text in the one element <p id="message">, which is hidden until
//   then; the button is disabled and no run goes on. So does a module that cannot load, compile
//   or start.
// - document.documentElement carries the class "ready" once the module has placed the controls
//   and waits for a press.
const PageEvent = Object.freeze({ press: 1, end: 2, layout: 3 });

const queue = [];
let wake = null;
let stopped = false;

function post(event) {
    if (stopped || (event === PageEvent.layout && queue.includes(PageEvent.layout))) {
        return;
    }
    queue.push(event);
    if (wake) {
        wake();
    }
}

// Shows the one message of a run-time error and stops every run: the module has stopped its
// own where the error is its own, and takes the end queued here where it is not.
function fail(text) {
    if (stopped) {
        return;
    }
    post(PageEvent.end);
    stopped = true;
    const message = document.getElementById('message');
    message.textContent = text;
    message.hidden = false;
    document.getElementById('cmdKV').disabled = true;
}

const kvform = document.getElementById('KVform');

// Measures texts on one line in hidden copies of a button and a label, in the window's font.
const measurer = document.createElement('div');
measurer.className = 'measurer';
measurer.setAttribute('aria-hidden', 'true');
const measuredButton = document.createElement('button');
measuredButton.type = 'button';
measuredButton.tabIndex = -1;
const measuredLabel = document.createElement('span');
measurer.append(measuredButton, measuredLabel);
kvform.append(measurer);

const page = {
    takeEvent() {
        return queue.shift() ?? 0;
    },
    // Calls `done` at the next event or after `milliseconds`, whole ones, rounded up by the
    // module; an idle wait has no deadline. The module asks only with nothing queued.
    wait(milliseconds, done) {
        let timer = null;
        wake = () => {
            clearTimeout(timer);
            wake = null;
            done();
        };
        if (milliseconds < 2 ** 31 - 1) {
            timer = setTimeout(wake, milliseconds);
        }
    },
    setText(id, text) {
        const element = document.getElementById(id);
        if (!element) {
            return false;
        }
        element.textContent = text;
        return true;
    },
    decimalSeparator() {
        let format;
        try {
            format = new Intl.NumberFormat(navigator.languages);
        } catch {
            format = new Intl.NumberFormat(); // a language that the browser cannot format in
        }
        return format.formatToParts(0.5).find((part) => part.type === 'decimal')?.value ?? '.';
    },
    defaultFontSize() {
        return parseFloat(getComputedStyle(document.documentElement).fontSize);
    },
    roomWidth() {
        return Math.floor(document.documentElement.clientWidth);
    },
    setFontSize(pixels) {
        kvform.style.fontSize = `${pixels}px`;
    },
    measure(button, text) {
        const element = button ? measuredButton : measuredLabel;
        element.textContent = text;
        const box = element.getBoundingClientRect();
        return { width: Math.ceil(box.width), height: Math.ceil(box.height) };
    },
    place(id, left, top, width, height) {
        const style = document.getElementById(id).style;
        style.left = `${left}px`;
        style.top = `${top}px`;
        style.width = `${width}px`;
        style.height = `${height}px`;
        document.documentElement.classList.add('ready');
    },
    setClientSize(width, height) {
        kvform.style.width = `${width}px`;
        kvform.style.height = `${height}px`;
    },
    fail,
};

document.getElementById('cmdKV').addEventListener('click', () => post(PageEvent.press));
// Closing the tab or leaving the page ends every run, and asks nothing. A page that the
// browser keeps to come back to has ended too: brought back, it starts afresh.
addEventListener('pagehide', () => post(PageEvent.end));
addEventListener('pageshow', (event) => {
    if (event.persisted) {
        location.reload();
    }
});
// Zoom, a new default font or a turned phone change what fits.
addEventListener('resize', () => post(PageEvent.layout));
document.fonts?.addEventListener('loadingdone', () => post(PageEvent.layout));
addEventListener('error', (event) => fail(String(event.message)));
addEventListener('unhandledrejection', (event) => fail(String(event.reason)));

// Imported here rather than by the script's own import, which would leave the page without a
// script, and so without a message, where the module cannot load. Main runs until its first
// wait inside callMain, which rethrows what it throws; emscripten would drop that where it ran
// main itself. What main throws later reaches the handlers above.
let starting = true;
import('./kevrane-calculator.js')
    .then(({ default: createCalculator }) =>
        createCalculator({
            page,
            onAbort: (what) =>
                fail(`The calculator ${starting ? 'could not start' : 'stopped'}: ` +
                     (what || 'the module aborted')),
            printErr: (text) => console.error(text),
        }),
    )
    .then((module) => {
        module.callMain([]);
        starting = false;
    })
    .catch((error) => fail(`The calculator could not start: ${error}`));

if ('serviceWorker' in navigator) {
    navigator.serviceWorker.register('sw.js').catch((error) => {
        console.warn(`The calculator will not open offline: ${error}`);
    });
}
